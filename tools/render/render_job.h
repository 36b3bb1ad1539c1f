#pragma once
// One render: the library set up as a host sets it up, the preset applied through
// ZQDSPAPI_SetParameter, the audio processed in 10 ms blocks, then released.
#include <cstdint>
#include <functional>
#include <string>

#include "automation.h"
#include "module_mode.h"
#include "offload_mode.h"
#include "preset.h"
#include "wav_io.h"
#include "zelkav_host.h"

namespace zq::render {

constexpr int32_t kBlockFrames = 480;  // 10 ms at 48 kHz
// The chain delays its direct path by 55 samples at 48 kHz (its other paths are aligned
// to it): what a render is late by, and what a tail must at least cover.
constexpr int32_t kChainLatencyFrames = 55;

struct RenderResult {
  Audio output;  // stereo; Render only (RenderStream hands the blocks to its sink)
  int64_t framesRendered = 0;
  double seconds = 0;  // wall-clock time of the processing loop
  int64_t parameterCalls = 0;  // ZQDSPAPI_SetParameter and ZQDSPAPI_SetInputGain calls, all told
  int64_t automationCalls = 0;  // of those, made by the automation
  int64_t parameterBytesSent = -1;  // read back through ZQDSPAPI_ReadWriteData; -1 without it
  std::optional<ModuleCounters> module;  // sim and offload modes: the DSP module's counters
  std::optional<OffloadStatistics> offload;  // offload mode: what the emulated driver received and played
};

// The preset through ZQDSPAPI_SetParameter and ZQDSPAPI_SetInputGain, as a render
// starts: every key of the preset, the immersive switch last.
void ApplyPreset(ZelkavHost& host, void* graph, const Preset& preset);

// Supplies up to `maxFrames` frames of interleaved 48 kHz words (the file's channels);
// 0 at the end. Every call but the last gives `maxFrames`.
using BlockSource = std::function<int32_t(int32_t* interleaved, int32_t maxFrames)>;
// Takes a block of the stereo result (interleaved); false with `error` set stops.
using BlockSink = std::function<bool(const int32_t* stereo, int32_t frames, std::string& error)>;

// The render block by block: what it holds does not grow with the input's length.
// `progress` gets the frames done now and then.
bool RenderStream(ZelkavHost& host, const Preset& preset, int32_t channels, const BlockSource& source,
                  const BlockSink& sink, RenderResult& result, std::string& error,
                  const std::function<void(int64_t)>& progress, RenderMode mode, const Automation* automation);

// A whole 48 kHz input into result.output. `automation`, when given, makes its calls before the blocks they are due at.
// `progress` is called now and then with the fraction done. False with `error` set
// when the input cannot be rendered (for example a sample rate other than 48000 Hz).
bool Render(ZelkavHost& host, const Preset& preset, const Audio& input, RenderResult& result, std::string& error,
            const std::function<void(double)>& progress = {}, RenderMode mode = RenderMode::Host,
            const Automation* automation = nullptr);

}  // namespace zq::render
