#pragma once
// The DSP parameter contract both ends share: each parameter's ParamId (the row of the
// host's catalogue and the entry of the DSP's address table), the configuration id of
// a multi-parameter block and the header word of each entry in such a block. Moving a
// parameter is an edit here; the catalogue and the module image check themselves
// against it at compile time.
#include <cstdint>

#include "chain/immersive_state.h"

namespace zq {

constexpr int32_t kLevelMeterParams = 4;  // input L, input R, output L, output R

enum ParamId : int32_t {
  kParamIsEnabled = 0,
  kParamInputGain = 1,
  kParamOutputGain = 2,
  kParamNoBulkCut = 3,
  kParamBulkCut = 4,
  kParamOutputLevel = 5,
  kParamBypassAll = 6,
  kParamDisableInputGain = 7,
  kParamModuleVersion = 8,
  kParamDspCycleCount = 9,
  kParamDspFrameCount = 10,
  kParamSoftMuteMinGain = 11,
  kParamSoftMuteRamp = 12,
  kParamSoftMuteIsMuted = 13,
  kParamProcessedFirstBuffer = 14,
  kParamCaptureLevelMeters = 15,
  kParamInputLevelMeterL = 16,
  kParamInputLevelMeterR = 17,
  kParamOutputLevelMeterL = 18,
  kParamOutputLevelMeterR = 19,
  kParamParamBytesReceived = 20,
  kParamParamBytesReceivedClockStart = 21,
  kParamParamBytesReceivedClockEnd = 22,
  kParamParamBytesSent = 23,
  kParamParamBytesSentClockStart = 24,
  kParamParamBytesSentClockEnd = 25,
  kParamSoftMuteType = 26,
  kParamSoftMuteMaxGain = 27,
  kParamDspPlatform = 28,
  kParamCleanBuffers = 29,
  kParamLockImmersive = 30,  // the first of the immersive state's records
  kParamImmersiveEnable = 31,
  kParamImmersiveLevel = 32,
  kParamTunableBiquads = 33,  // + TunableSlot
  kParamSpatialGains = kParamTunableBiquads + kTunableBiquadCount,  // + SpatialGain
  kParamImmersiveLimiter = kParamSpatialGains + kSpatialGainCount,
  kParamFixedBiquads = kParamImmersiveLimiter + 1,  // + ChainBiquad of the fixed set
  kParamFirs = kParamFixedBiquads + kFixedBiquadCount,  // + ChainFir
  kParamItuDelay = kParamFirs + kImmersiveFirCount,
  kParamCount,
};

// The DSP's table has exactly these entries; a change of the chain's record counts
// that moves them is a change of the contract with every installed DSP.
static_assert(kParamSpatialGains == 44 && kParamItuDelay == 68 && kParamCount == 69);
static_assert(kParamOutputLevelMeterR == kParamInputLevelMeterL + kLevelMeterParams - 1);

constexpr bool IsParamId(int32_t id) { return id >= 0 && id < kParamCount; }

// The n-th ParamId of a run (kParamFirs + FIR, kParamSpatialGains + SpatialGain, ...).
constexpr ParamId ParamAt(ParamId first, int32_t n) { return static_cast<ParamId>(first + n); }

// A write under this configuration id is a multi-parameter block; under any other id
// it is the values of the one parameter the id names.
constexpr uint32_t kMultiParameterId = 4096;

// Each entry of a multi-parameter block: a header word, a value-count word, the values.
// The header holds the ParamId in bits 0..15 and in bits 16..31 the entries from this
// one to the end of the block, so the DSP knows after each entry whether another follows.
constexpr int32_t kParamEntryHeaderWords = 2;

struct ParamEntryHeader {
  int32_t paramId;
  int32_t entriesLeft;  // this one included
};

constexpr int32_t PackParamEntryHeader(ParamEntryHeader header) {
  return static_cast<int32_t>(static_cast<uint32_t>(header.entriesLeft) << 16 |
                              (static_cast<uint32_t>(header.paramId) & 0xFFFFu));
}

constexpr ParamEntryHeader ParseParamEntryHeader(int32_t word) {
  const uint32_t bits = static_cast<uint32_t>(word);
  return {static_cast<int32_t>(bits & 0xFFFFu), static_cast<int32_t>(bits >> 16)};
}

}  // namespace zq
