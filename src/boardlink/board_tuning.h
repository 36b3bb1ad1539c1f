#pragma once
// The two tuning values of the parameterization thread that the registry may set:
// "DSPSetParameterDelayMs" and "DSPSetParameterMaxSize" under "Software\Quillon\APO".
#include <cstdint>

namespace zq {

struct DBG_TRACE;

// The transfer buffer's size bounds the block size from above; one entry's two
// header words bound it from below.
constexpr int32_t kTransferBufferBytes = 0x20000;
constexpr int32_t kMinMaxBlockSize = 8;

struct BoardTuning {
  int32_t delayMs;
  int32_t maxBlockSize;  // bytes
};

// Reads the values below the APO root for the "ohid:" of `commandLine` (HKLM when
// there is no command line). A missing value keeps what `tuning` holds; a value read
// is logged as found and then bounded: a negative delay becomes 0, a block size is
// clamped to 8 .. 0x20000 bytes.
void ReadBoardTuning(const char* commandLine, DBG_TRACE* trace, BoardTuning& tuning);

}  // namespace zq
