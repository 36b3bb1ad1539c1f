#pragma once
// The parameterization thread: waits for queued values, collects them in priority
// order and sends them to the DSP module as parameter blocks, or writes them as
// register runs to the Realtek board.
#include <cstdint>

namespace zq {

constexpr int32_t kTransferBufferWords = 0x20000 / 4;

// `record` is a HiFi2HardwareThreadProcParam that the thread owns and deletes.
uint32_t HiFi2HardwareThreadProc(void* record);

}  // namespace zq
