#pragma once
// The DSP module's memory image: a header, the table of parameter addresses, the
// module's own gain stages, counters and meters, and an embedded ImmersiveState. One
// process-wide instance; every module of the process shares it.
//
// Threads: configuration writes (parameterization thread), configuration reads
// (control thread), resets (control thread) and the audio thread all meet here without
// a lock, so every word of the image that more than one thread touches is accessed as
// an atomic word (ImageLoad/ImageStore). The audio thread never runs the
// kernels on the embedded state: it keeps a private copy and takes parameter records
// over whole (module_image_sync.h).
#include <cstddef>
#include <cstdint>

#include "chain/immersive_state.h"
#include "module/dsp_params.h"
#include "effect/soft_mute_ramp.h"

namespace intel_adsp::qnaudio {

constexpr uint32_t kModuleVersion = 0x08130101;  // bytes 1, 1, 19, 8: version 1.1.19.8
constexpr int32_t kMeterCount = zq::kLevelMeterParams;

// The module's own words, in image order.
struct ModuleWords {
  int32_t IsEnabled;
  int32_t InputGain;    // Q2.29
  int32_t OutputLevel;  // Q2.29
  int32_t OutputGain;   // Q2.29
  int32_t DspPlatform;
  int32_t NoBulkCut;
  int32_t BulkCut;  // Q2.29
  int32_t BypassAll;
  int32_t DisableInputGain;
  int32_t DspCycleCount;
  int32_t DspFrameCount;
  int32_t ProcessedFirstBuffer;
  int32_t Spare0;
  int32_t ParamBytesReceived;
  int32_t ParamBytesReceivedClockStart;
  int32_t ParamBytesReceivedClockEnd;
  int32_t Spare1;
  int32_t ParamBytesSent;
  int32_t ParamBytesSentClockStart;
  int32_t ParamBytesSentClockEnd;
  int32_t CaptureLevelMeters;
  int32_t MeterPeaks[kMeterCount];  // 24-bit magnitudes stored << 8
};

struct ModuleImage {
  uint32_t CheckWords[2];  // written last at reset
  uint32_t ModuleVersion;
  uint32_t AddressTable[zq::kParamCount];  // low 32 bits of each field's address; 0: none
  ModuleWords Words;
  int32_t MeterDecays[kMeterCount];
  zq::ModuleSoftMute SoftMute;
  int32_t CleanRequest;
  uint32_t AddressHighWord;  // high 32 bits of the image's own address
  zq::ImmersiveState Immersive;
};

// The two check words the board software places at the head of its table: a pair of
// fixed values that say "the expected software runs here".
constexpr uint32_t kSoftwareCheckWord0 = 0x51A7C0DE;
constexpr uint32_t kSoftwareCheckWord1 = 0x0B0A12D5;

// Defaults at reset. The input gain and the output level together give the chain its
// headroom (chain/processing_format.h): x 0.25 before it, x 4 after it.
constexpr int32_t kDefaultInputGain = 0x7fffff0;     // 0.25
constexpr int32_t kDefaultOutputGain = 0x1fffffc0;   // just below 1.0
constexpr int32_t kDefaultOutputLevel = 0x7fff0000;  // just below 4.0
constexpr int32_t kDefaultBulkCut = 0x1fffffc0;
constexpr int32_t kDefaultDspPlatform = 1;
constexpr int32_t kDefaultSpareWord = 0x7fffffff;

// The process-wide image.
ModuleImage& TheModuleImage();

// Word access shared between threads.
int32_t ImageLoad(const int32_t& word);
void ImageStore(int32_t& word, int32_t value);
uint32_t ImageLoad(const uint32_t& word);
void ImageStore(uint32_t& word, uint32_t value);
int32_t ImageAdd(int32_t& word, int32_t amount);      // returns the previous value
int32_t ImageExchange(int32_t& word, int32_t value);  // returns the previous value

// Zeroes the image, sets the defaults, binds the embedded state, fills the address
// table and writes the check words last. The caller holds an ImageWriteScope.
void ResetModuleImage(ModuleImage& image);

// A field the address table names: its first word and its size in words.
struct ModuleField {
  int32_t* words;
  uint32_t wordCount;
};

// Resolves a ParamId through the address table: the entry combined with the image's
// address. No field (kParamCount and above, or an empty entry): {nullptr, 0}.
ModuleField ResolveParam(ModuleImage& image, uint32_t paramId);

// The field a ParamId names inside an ImmersiveState (kParamLockImmersive on), the same
// for the image's state and for a module's private copy; {nullptr, 0} otherwise.
ModuleField StateField(zq::ImmersiveState& state, uint32_t paramId);

}  // namespace intel_adsp::qnaudio
