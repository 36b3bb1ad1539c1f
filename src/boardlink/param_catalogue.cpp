#include "boardlink/param_catalogue.h"

#include <array>
#include <cstddef>

#include "boardlink/dsp_version.h"

namespace zq {
namespace {

constexpr uint32_t V(uint32_t revision, uint32_t build) { return PackVersion(1, 1, revision, build); }
constexpr uint32_t kMax = kVersionCatalogueMax;

#define ROW(name, count, revision, build, priority) {name, count, V(revision, build), kMax, priority}

constexpr ParamCatalogueRow kTunable = ROW(L"ParamId_ImmersiveTunableBiquads + i", 8, 19, 4, 1000);
constexpr ParamCatalogueRow kSpatial = ROW(L"ParamId_SpatialGains + i", 1, 19, 4, 1000);
constexpr ParamCatalogueRow kFixed = ROW(L"ParamId_ImmersiveFixedBiquads + i", 8, 19, 4, 1000);
constexpr ParamCatalogueRow kFir = ROW(L"ParamId_FIRs + i", 128, 19, 4, 1000);

constexpr std::array<ParamCatalogueRow, kParamCount> kCatalogue = {{
    ROW(L"ParamId_IsEnabled", 1, 2, 0, 3000),
    ROW(L"ParamId_InputGain", 1, 2, 0, 1000),
    ROW(L"ParamId_OutputGain", 1, 2, 0, 1000),
    ROW(L"ParamId_NoBulkCut", 1, 5, 0, 1000),
    ROW(L"ParamId_BulkCut", 1, 5, 0, 1000),
    ROW(L"ParamId_OutputLevel", 1, 9, 0, 1000),
    ROW(L"ParamId_BypassAll", 1, 15, 0, 10),
    ROW(L"ParamId_DisableInputGain", 1, 16, 0, 1000),
    ROW(L"ParamId_ModuleVersion", 1, 17, 0, 1000),
    ROW(L"ParamId_DSPCycleCount", 1, 17, 0, 1000),
    ROW(L"ParamId_DSPFrameCount", 1, 17, 0, 1000),
    ROW(L"ParamId_SoftMuteMinGain", 1, 17, 0, 1000),
    ROW(L"ParamId_SoftMuteRamp", 1, 17, 0, 1000),
    ROW(L"ParamId_SoftMuteIsMuted", 1, 17, 0, 1000),
    ROW(L"ParamId_ProcessedFirstBuffer", 1, 18, 0, 1000),
    ROW(L"ParamId_CaptureLevelMeters", 1, 18, 0, 1000),
    ROW(L"ParamId_InputLevelMeterL", 1, 18, 0, 1000),
    ROW(L"ParamId_InputLevelMeterR", 1, 18, 0, 1000),
    ROW(L"ParamId_OutputLevelMeterL", 1, 18, 0, 1000),
    ROW(L"ParamId_OutputLevelMeterR", 1, 18, 0, 1000),
    ROW(L"ParamId_ParamBytesReceived", 1, 18, 2, 10000),
    ROW(L"ParamId_ParamBytesReceivedClockStart", 1, 18, 2, 1000),
    ROW(L"ParamId_ParamBytesReceivedClockEnd", 1, 18, 2, 1000),
    ROW(L"ParamId_ParamBytesSent", 1, 18, 2, 10000),
    ROW(L"ParamId_ParamBytesSentClockStart", 1, 18, 2, 1000),
    ROW(L"ParamId_ParamBytesSentClockEnd", 1, 18, 2, 1000),
    ROW(L"ParamId_SoftMuteType", 1, 18, 3, 2000),
    ROW(L"ParamId_SoftMuteMaxGain", 1, 18, 3, 1500),
    ROW(L"", 1, 19, 2, 1000),  // ParamId_DSPPlatform, only read
    ROW(L"ParamId_CleanBuffers", 1, 19, 3, 2000),
    ROW(L"ParamId_LockImmersive", 1, 19, 4, 1000),
    ROW(L"ParamId_ImmersiveEnable", 1, 19, 4, 950),
    ROW(L"ParamId_ImmersiveLevel", 1, 19, 4, 1000),
    kTunable, kTunable, kTunable, kTunable, kTunable, kTunable, kTunable, kTunable, kTunable, kTunable, kTunable,
    kSpatial, kSpatial, kSpatial, kSpatial, kSpatial, kSpatial, kSpatial, kSpatial, kSpatial, kSpatial, kSpatial,
    ROW(L"ParamId_ImmersiveLimiter", 18, 19, 4, 1000),
    kFixed, kFixed, kFixed, kFixed, kFixed, kFixed,
    kFir, kFir, kFir, kFir, kFir, kFir,
    ROW(L"ParamId_ITU_Delay", 1, 19, 4, 1000),
}};

#undef ROW

}  // namespace

const ParamCatalogueRow& CatalogueRow(int32_t index) { return kCatalogue[static_cast<std::size_t>(index)]; }

}  // namespace zq
