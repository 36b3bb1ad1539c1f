#include "boardlink/param_catalogue.h"

#include <array>
#include <cstddef>

#include "boardlink/dsp_version.h"

namespace zq {
namespace {

constexpr uint32_t V(uint32_t revision, uint32_t build) { return PackVersion(1, 1, revision, build); }

// A run of `rows` catalogue rows from ParamId `first` on, all alike.
struct CatalogueRun {
  ParamId first;
  int32_t rows;
  ParamCatalogueRow row;
};

#define ROW(id, name, count, revision, build, priority) \
  {id, 1, {name, count, V(revision, build), kVersionCatalogueMax, priority}}
#define ROWS(id, rows, name, count, revision, build, priority) \
  {id, rows, {name, count, V(revision, build), kVersionCatalogueMax, priority}}

constexpr CatalogueRun kRuns[] = {
    ROW(kParamIsEnabled, L"ParamId_IsEnabled", 1, 2, 0, 3000),
    ROW(kParamInputGain, L"ParamId_InputGain", 1, 2, 0, 1000),
    ROW(kParamOutputGain, L"ParamId_OutputGain", 1, 2, 0, 1000),
    ROW(kParamNoBulkCut, L"ParamId_NoBulkCut", 1, 5, 0, 1000),
    ROW(kParamBulkCut, L"ParamId_BulkCut", 1, 5, 0, 1000),
    ROW(kParamOutputLevel, L"ParamId_OutputLevel", 1, 9, 0, 1000),
    ROW(kParamBypassAll, L"ParamId_BypassAll", 1, 15, 0, 10),
    ROW(kParamDisableInputGain, L"ParamId_DisableInputGain", 1, 16, 0, 1000),
    ROW(kParamModuleVersion, L"ParamId_ModuleVersion", 1, 17, 0, 1000),
    ROW(kParamDspCycleCount, L"ParamId_DSPCycleCount", 1, 17, 0, 1000),
    ROW(kParamDspFrameCount, L"ParamId_DSPFrameCount", 1, 17, 0, 1000),
    ROW(kParamSoftMuteMinGain, L"ParamId_SoftMuteMinGain", 1, 17, 0, 1000),
    ROW(kParamSoftMuteRamp, L"ParamId_SoftMuteRamp", 1, 17, 0, 1000),
    ROW(kParamSoftMuteIsMuted, L"ParamId_SoftMuteIsMuted", 1, 17, 0, 1000),
    ROW(kParamProcessedFirstBuffer, L"ParamId_ProcessedFirstBuffer", 1, 18, 0, 1000),
    ROW(kParamCaptureLevelMeters, L"ParamId_CaptureLevelMeters", 1, 18, 0, 1000),
    ROW(kParamInputLevelMeterL, L"ParamId_InputLevelMeterL", 1, 18, 0, 1000),
    ROW(kParamInputLevelMeterR, L"ParamId_InputLevelMeterR", 1, 18, 0, 1000),
    ROW(kParamOutputLevelMeterL, L"ParamId_OutputLevelMeterL", 1, 18, 0, 1000),
    ROW(kParamOutputLevelMeterR, L"ParamId_OutputLevelMeterR", 1, 18, 0, 1000),
    ROW(kParamParamBytesReceived, L"ParamId_ParamBytesReceived", 1, 18, 2, 10000),
    ROW(kParamParamBytesReceivedClockStart, L"ParamId_ParamBytesReceivedClockStart", 1, 18, 2, 1000),
    ROW(kParamParamBytesReceivedClockEnd, L"ParamId_ParamBytesReceivedClockEnd", 1, 18, 2, 1000),
    ROW(kParamParamBytesSent, L"ParamId_ParamBytesSent", 1, 18, 2, 10000),
    ROW(kParamParamBytesSentClockStart, L"ParamId_ParamBytesSentClockStart", 1, 18, 2, 1000),
    ROW(kParamParamBytesSentClockEnd, L"ParamId_ParamBytesSentClockEnd", 1, 18, 2, 1000),
    ROW(kParamSoftMuteType, L"ParamId_SoftMuteType", 1, 18, 3, 2000),
    ROW(kParamSoftMuteMaxGain, L"ParamId_SoftMuteMaxGain", 1, 18, 3, 1500),
    ROW(kParamDspPlatform, L"", 1, 19, 2, 1000),  // only read
    ROW(kParamCleanBuffers, L"ParamId_CleanBuffers", 1, 19, 3, 2000),
    ROW(kParamLockImmersive, L"ParamId_LockImmersive", 1, 19, 4, 1000),
    ROW(kParamImmersiveEnable, L"ParamId_ImmersiveEnable", 1, 19, 4, 950),
    ROW(kParamImmersiveLevel, L"ParamId_ImmersiveLevel", 1, 19, 4, 1000),
    ROWS(kParamTunableBiquads, kTunableBiquadCount, L"ParamId_ImmersiveTunableBiquads + i", kBiquadBlockWords, 19,
         4, 1000),
    ROWS(kParamSpatialGains, kSpatialGainCount, L"ParamId_SpatialGains + i", 1, 19, 4, 1000),
    ROW(kParamImmersiveLimiter, L"ParamId_ImmersiveLimiter", kLimiterBlockWords, 19, 4, 1000),
    ROWS(kParamFixedBiquads, kFixedBiquadCount, L"ParamId_ImmersiveFixedBiquads + i", kBiquadBlockWords, 19, 4,
         1000),
    ROWS(kParamFirs, kImmersiveFirCount, L"ParamId_FIRs + i", kImmersiveFirTaps, 19, 4, 1000),
    ROW(kParamItuDelay, L"ParamId_ITU_Delay", 1, 19, 4, 1000),
};

#undef ROWS
#undef ROW

// The runs must cover every ParamId once, in order: a row keyed to the wrong ParamId
// fails the build instead of sending a value to another parameter's address.
constexpr bool RunsCoverEveryParamInOrder() {
  int32_t next = 0;
  for (const CatalogueRun& run : kRuns) {
    if (run.first != next || run.rows < 1) return false;
    next += run.rows;
  }
  return next == kParamCount;
}
static_assert(RunsCoverEveryParamInOrder());

constexpr std::array<ParamCatalogueRow, kParamCount> Expand() {
  std::array<ParamCatalogueRow, kParamCount> rows{};
  for (const CatalogueRun& run : kRuns) {
    for (int32_t i = 0; i < run.rows; ++i) rows[static_cast<std::size_t>(run.first + i)] = run.row;
  }
  return rows;
}

constexpr std::array<ParamCatalogueRow, kParamCount> kCatalogue = Expand();

}  // namespace

const ParamCatalogueRow& CatalogueRow(int32_t index) { return kCatalogue[static_cast<std::size_t>(index)]; }

}  // namespace zq
