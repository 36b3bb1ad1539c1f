#include "module/module_image.h"

#include <atomic>
#include <type_traits>

#include "effect/biquad.h"
#include "effect/fir.h"
#include "effect/limiter.h"

namespace intel_adsp::qnaudio {
namespace {

using zq::ImmersiveState;

// Zero-initialised at load, like the DSP's memory before the first reset.
ModuleImage g_image;

static_assert(std::is_standard_layout_v<ModuleWords> && sizeof(ModuleWords) == 25 * sizeof(int32_t),
              "the module words are read and written as one array of int32");
static_assert(sizeof(zq::ModuleSoftMute) == 14 * sizeof(int32_t));

int32_t* AsWords(ModuleWords& words) { return reinterpret_cast<int32_t*>(&words); }

template <typename Word, size_t N>
void StoreAll(Word (&words)[N], Word value) {
  for (Word& w : words) ImageStore(w, value);
}

template <typename Word>
void StorePair(Word (&pair)[2], Word value) {
  StoreAll(pair, value);
}

uint32_t Low32(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

uint32_t High32(const void* p) {
  return static_cast<uint32_t>(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)) >> 32);
}

// The module-area field of a ParamId below kParamLockImmersive.
ModuleField ModuleAreaField(ModuleImage& image, uint32_t paramId) {
  ModuleWords& w = image.Words;
  zq::ModuleSoftMute& mute = image.SoftMute;
  switch (paramId) {
    case zq::kParamIsEnabled: return {&w.IsEnabled, 1};
    case zq::kParamInputGain: return {&w.InputGain, 1};
    case zq::kParamOutputGain: return {&w.OutputGain, 1};
    case zq::kParamNoBulkCut: return {&w.NoBulkCut, 1};
    case zq::kParamBulkCut: return {&w.BulkCut, 1};
    case zq::kParamOutputLevel: return {&w.OutputLevel, 1};
    case zq::kParamBypassAll: return {&w.BypassAll, 1};
    case zq::kParamDisableInputGain: return {&w.DisableInputGain, 1};
    case zq::kParamModuleVersion: return {reinterpret_cast<int32_t*>(&image.ModuleVersion), 1};
    case zq::kParamDspCycleCount: return {&w.DspCycleCount, 1};
    case zq::kParamDspFrameCount: return {&w.DspFrameCount, 1};
    case zq::kParamSoftMuteMinGain: return {mute.MinGain, 2};
    case zq::kParamSoftMuteRamp: return {mute.RampFactor, 2};
    case zq::kParamSoftMuteIsMuted: return {&mute.Muted, 1};
    case zq::kParamProcessedFirstBuffer: return {&w.ProcessedFirstBuffer, 1};
    case zq::kParamCaptureLevelMeters: return {&w.CaptureLevelMeters, 1};
    case zq::kParamParamBytesReceived: return {&w.ParamBytesReceived, 1};
    case zq::kParamParamBytesReceivedClockStart: return {&w.ParamBytesReceivedClockStart, 1};
    case zq::kParamParamBytesReceivedClockEnd: return {&w.ParamBytesReceivedClockEnd, 1};
    case zq::kParamParamBytesSent: return {&w.ParamBytesSent, 1};
    case zq::kParamParamBytesSentClockStart: return {&w.ParamBytesSentClockStart, 1};
    case zq::kParamParamBytesSentClockEnd: return {&w.ParamBytesSentClockEnd, 1};
    case zq::kParamSoftMuteType: return {&mute.Mode, 1};
    case zq::kParamSoftMuteMaxGain: return {mute.MaxGain, 2};
    case zq::kParamDspPlatform: return {&w.DspPlatform, 1};
    case zq::kParamCleanBuffers: return {&image.CleanRequest, 1};
    default: break;
  }
  if (paramId >= zq::kParamInputLevelMeterL && paramId < zq::kParamInputLevelMeterL + kMeterCount) {
    return {&w.MeterPeaks[paramId - zq::kParamInputLevelMeterL], 1};
  }
  return {nullptr, 0};
}

// Every field a ParamId names, by layout (not through the table).
ModuleField LayoutField(ModuleImage& image, uint32_t paramId) {
  if (paramId < zq::kParamLockImmersive) return ModuleAreaField(image, paramId);
  return StateField(image.Immersive, paramId);
}

// The parameter words of the embedded state as after binding: pass-through
// biquads, FIRs as a one-sample delay, the limiter defaults, gains just below 1.0.
// The kernels bind small local records whose words are then stored into the image,
// since other modules' audio threads may be reading those words right now.
void BindStateWords(ImmersiveState& s) {
  zq::BiquadCoeffs passThrough{};
  zq::Biquad biquad{};
  zq::BindBiquad(biquad, passThrough);
  for (int32_t k = 0; k < zq::kImmersiveBiquadCount; ++k) {
    for (int32_t i = 0; i < zq::kBiquadBlockWords; ++i) ImageStore(s.BiquadCoefficients[k].Words[i], passThrough.Words[i]);
    s.Biquads[k].Coeffs = &s.BiquadCoefficients[k];
  }
  zq::FirCoeffs unitCoeffs{};
  zq::Fir unit{};
  int32_t unitTaps[zq::kImmersiveFirTaps];
  int32_t unitHistory[zq::kImmersiveFirTaps];
  zq::BindFir(unit, unitCoeffs, unitTaps, zq::kImmersiveFirTaps, unitHistory);
  for (int32_t k = 0; k < zq::kImmersiveFirCount; ++k) {
    for (int32_t i = 0; i < zq::kImmersiveFirTaps; ++i) ImageStore(s.FirTaps[k][i], unitTaps[i]);
    s.FirCoefficientSets[k] = {s.FirTaps[k], zq::kImmersiveFirTaps, 0};
    s.Firs[k] = {&s.FirCoefficientSets[k], s.FirHistories[k]};
  }
  zq::LimiterParams defaults{};
  zq::LoadLimiterDefaults(defaults);
  for (int32_t i = 0; i < zq::kLimiterBlockWords; ++i) ImageStore(s.LimiterParameters.Words[i], defaults.Words[i]);
  for (zq::Limiter& limiter : s.Limiters) limiter.Params = &s.LimiterParameters;
  for (int32_t& gain : s.SpatialGains) ImageStore(gain, kDefaultOutputGain);
}

void ZeroSharedWords(ModuleImage& image) {
  StoreAll(image.CheckWords, 0u);
  ImageStore(image.ModuleVersion, 0u);
  StoreAll(image.AddressTable, 0u);
  int32_t* words = AsWords(image.Words);
  for (size_t i = 0; i < sizeof(ModuleWords) / sizeof(int32_t); ++i) ImageStore(words[i], 0);
  StoreAll(image.MeterDecays, 0);
  ImageStore(image.CleanRequest, 0);
  ImageStore(image.AddressHighWord, 0u);
  for (uint32_t id = zq::kParamLockImmersive; id < zq::kParamCount; ++id) {
    const ModuleField field = StateField(image.Immersive, id);
    for (uint32_t i = 0; i < field.wordCount; ++i) ImageStore(field.words[i], 0);
  }
}

void SetSoftMuteDefaults(zq::ModuleSoftMute& shared) {
  zq::ModuleSoftMute defaults{};
  zq::ResetModuleSoftMute(defaults);
  StorePair(shared.MinGain, defaults.MinGain[0]);
  StorePair(shared.MaxGain, defaults.MaxGain[0]);
  StorePair(shared.RampFactor, defaults.RampFactor[0]);
  StorePair(shared.RampDownFactor, defaults.RampDownFactor[0]);
  StorePair(shared.RampUpFactor, defaults.RampUpFactor[0]);
  StorePair(shared.CurrentGain, defaults.CurrentGain[0]);
  ImageStore(shared.Mode, defaults.Mode);
  ImageStore(shared.Muted, defaults.Muted);
}

}  // namespace

ModuleImage& TheModuleImage() { return g_image; }

// Stores release and loads acquire: a reader that sees a stored word also sees what
// its writer did before (the hand-over's writer count, module_image_sync.cpp). On x86
// both are plain moves.
int32_t ImageLoad(const int32_t& word) {
  return std::atomic_ref<int32_t>(const_cast<int32_t&>(word)).load(std::memory_order_acquire);
}
void ImageStore(int32_t& word, int32_t value) { std::atomic_ref<int32_t>(word).store(value, std::memory_order_release); }
uint32_t ImageLoad(const uint32_t& word) {
  return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(word)).load(std::memory_order_acquire);
}
void ImageStore(uint32_t& word, uint32_t value) {
  std::atomic_ref<uint32_t>(word).store(value, std::memory_order_release);
}
int32_t ImageAdd(int32_t& word, int32_t amount) {
  // Wraps like the DSP's 32-bit counter (atomic arithmetic on signed types wraps).
  return std::atomic_ref<int32_t>(word).fetch_add(amount, std::memory_order_relaxed);
}
int32_t ImageExchange(int32_t& word, int32_t value) {
  return std::atomic_ref<int32_t>(word).exchange(value, std::memory_order_relaxed);
}

ModuleField StateField(ImmersiveState& s, uint32_t paramId) {
  if (paramId == zq::kParamLockImmersive) return {&zq::LockImmersiveWord(s), 1};
  if (paramId == zq::kParamImmersiveEnable) return {&s.Header.Enabled, 1};
  if (paramId == zq::kParamImmersiveLevel) return {&s.ImmersiveLevel, 1};
  if (paramId >= zq::kParamTunableBiquads && paramId < zq::kParamSpatialGains) {
    return {s.BiquadCoefficients[zq::kFirstTunableBiquad + (paramId - zq::kParamTunableBiquads)].Words,
            zq::kBiquadBlockWords};
  }
  if (paramId >= zq::kParamSpatialGains && paramId < zq::kParamImmersiveLimiter) {
    return {&s.SpatialGains[paramId - zq::kParamSpatialGains], 1};
  }
  if (paramId == zq::kParamImmersiveLimiter) return {s.LimiterParameters.Words, zq::kLimiterBlockWords};
  if (paramId >= zq::kParamFixedBiquads && paramId < zq::kParamFirs) {
    return {s.BiquadCoefficients[paramId - zq::kParamFixedBiquads].Words, zq::kBiquadBlockWords};
  }
  if (paramId >= zq::kParamFirs && paramId < zq::kParamItuDelay) return {s.FirTaps[paramId - zq::kParamFirs], zq::kImmersiveFirTaps};
  if (paramId == zq::kParamItuDelay) return {&s.ItuDelay, 1};
  return {nullptr, 0};
}

void ResetModuleImage(ModuleImage& image) {
  ZeroSharedWords(image);
  ModuleWords& w = image.Words;
  ImageStore(image.ModuleVersion, kModuleVersion);
  ImageStore(w.InputGain, kDefaultInputGain);
  ImageStore(w.OutputGain, kDefaultOutputGain);
  ImageStore(w.OutputLevel, kDefaultOutputLevel);
  ImageStore(w.NoBulkCut, 1);
  ImageStore(w.BulkCut, kDefaultBulkCut);
  ImageStore(w.DspPlatform, kDefaultDspPlatform);
  ImageStore(w.Spare0, kDefaultSpareWord);
  ImageStore(w.Spare1, kDefaultSpareWord);
  SetSoftMuteDefaults(image.SoftMute);

  for (uint32_t id = 0; id < zq::kParamLockImmersive; ++id) {
    ImageStore(image.AddressTable[id], Low32(ModuleAreaField(image, id).words));
  }
  BindStateWords(image.Immersive);
  for (uint32_t id = zq::kParamLockImmersive; id < zq::kParamCount; ++id) {
    // The FIR entries follow the coefficient sets' current tap arrays.
    const bool fir = id >= zq::kParamFirs && id < zq::kParamItuDelay;
    const void* field = fir ? image.Immersive.FirCoefficientSets[id - zq::kParamFirs].Taps
                            : StateField(image.Immersive, id).words;
    ImageStore(image.AddressTable[id], Low32(field));
  }
  ImageStore(image.AddressHighWord, High32(&image));
  ImageStore(image.CheckWords[0], kSoftwareCheckWord0);
  ImageStore(image.CheckWords[1], kSoftwareCheckWord1);
}

ModuleField ResolveParam(ModuleImage& image, uint32_t paramId) {
  if (paramId >= static_cast<uint32_t>(zq::kParamCount)) return {nullptr, 0};
  const uint32_t entry = ImageLoad(image.AddressTable[paramId]);
  if (entry == 0) return {nullptr, 0};
  // The entry holds the low 32 bits of the field's address, the high word the rest.
  // Combining them reaches the field only while the image does not cross a 4 GiB
  // boundary; taking the entry as an offset from the image's own low word holds
  // everywhere and equals the combination whenever the combination is right.
  const uint32_t offset = entry - Low32(&image);
  const ModuleField layout = LayoutField(image, paramId);
  uint8_t* const base = reinterpret_cast<uint8_t*>(&image);
  if (offset >= sizeof(ModuleImage) || offset % sizeof(int32_t) != 0 ||
      sizeof(ModuleImage) - offset < layout.wordCount * sizeof(int32_t)) {
    return {nullptr, 0};
  }
  // The field's size comes from the layout: a write never runs past its field.
  return {reinterpret_cast<int32_t*>(base + offset), layout.wordCount};
}

}  // namespace intel_adsp::qnaudio
