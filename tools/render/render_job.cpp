#include "render_job.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "board_mode.h"
#include "channel_layout.h"

namespace zq::render {
namespace {

constexpr int32_t kEffectRate = 48000;

int32_t SetFloats(ZelkavHost& host, void* graph, int32_t code, const std::vector<float>& values) {
  std::vector<uint8_t> bytes(values.size() * 4);
  std::memcpy(bytes.data(), values.data(), bytes.size());  // little-endian singles, as the wire has them
  return host.SetParameter(graph, 0, code, 0, bytes.data(), static_cast<int32_t>(bytes.size()));
}

int32_t SetSwitch(ZelkavHost& host, void* graph, int32_t code, bool on) {
  const uint8_t byte = on ? 1 : 0;
  return host.SetParameter(graph, 0, code, 0, &byte, 1);
}

float DbToGain(float db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }

// ZQDSPAPI_SetInputGain's 1.0 is unity through the graph (it scales by a quarter before
// the chain and by four after it), so 0 dB in the preset is unity.
float InputGainOf(const Preset& preset) { return DbToGain(preset.inputGainDb); }

// What the library tells its host through the notification routine: reports of its
// DSP link's failures, and the notice that no DSP transport was made. They may come
// from the link's own thread, even after the graph was freed (a thread the release gave
// up on), so the record outlives every render and is cleared at the start of each.
class HostNotices {
 public:
  static HostNotices& Instance() {
    static HostNotices notices;
    return notices;
  }
  void Clear() {
    const std::lock_guard<std::mutex> hold(lock_);
    reports_.clear();
    noTransport_ = false;
  }

  static void Receive(void* context, int32_t first, int32_t second, const char* text) {
    auto* self = static_cast<HostNotices*>(context);
    const std::lock_guard<std::mutex> hold(self->lock_);
    if (first == -1 && second == -1) {
      self->noTransport_ = true;
    } else if (text) {
      self->reports_.emplace_back(text);
    }
  }

  // Empty when a render in `mode` may go on: with a DSP the audio is only this
  // preset's render when the DSP exists and its link reported no failure. (The board's
  // platform makes no module transport, so there the notice says nothing.)
  std::string Problem(RenderMode mode) {
    if (mode == RenderMode::Host) return "";
    const std::lock_guard<std::mutex> hold(lock_);
    std::string problem;
    for (const std::string& report : reports_) problem += (problem.empty() ? "" : "; ") + report;
    if (!problem.empty()) return "the DSP link failed: " + problem;
    if (noTransport_ && mode != RenderMode::Board) {
      return "the library found no DSP module to send the parameters to, so the audio would not be this preset's "
             "render";
    }
    return "";
  }

 private:
  std::mutex lock_;
  std::vector<std::string> reports_;
  bool noTransport_ = false;
};

}  // namespace

void ApplyPreset(ZelkavHost& host, void* graph, const Preset& preset) {
  host.SetInputGain(graph, InputGainOf(preset));
  SetFloats(host, graph, ZQ_PARAM_OUTPUT_GAIN, {DbToGain(preset.outputGainDb)});
  SetSwitch(host, graph, ZQ_PARAM_BYPASS_ALL, preset.bypass);
  if (preset.spatialGains) {
    SetFloats(host, graph, ZQ_IMMERSIVE_SPATIAL_GAINS, {preset.spatialGains->begin(), preset.spatialGains->end()});
  }
  SetFloats(host, graph, ZQ_IMMERSIVE_LIMITER, {preset.limiter.begin(), preset.limiter.end()});
  if (preset.equaliser) {
    std::vector<float> values;
    for (const EqualiserBand& b : *preset.equaliser) values.insert(values.end(), {b.type, b.frequencyHz, b.q, b.gainDb});
    SetFloats(host, graph, ZQ_IMMERSIVE_EQUALISER, values);
  }
  SetSwitch(host, graph, ZQ_IMMERSIVE_ENABLE, preset.immersive);
}

bool RenderStream(ZelkavHost& host, const Preset& preset, int32_t channels, const BlockSource& source,
                  const BlockSink& sink, RenderResult& result, std::string& error,
                  const std::function<void(int64_t)>& progress, RenderMode mode, const Automation* automation) {
  const int64_t callsBefore = host.parameterCalls();
  if (channels < 1 || channels > 8) {
    error = "the input has " + std::to_string(channels) + " channels; 1 to 8 are supported";
    return false;
  }
  HostNotices& notices = HostNotices::Instance();
  notices.Clear();
  void* graph = host.Initialize(GraphFlags(mode), PlatformName(mode), "", &HostNotices::Receive, &notices, HostType(mode));
  if (!graph) {
    error = "ZQDSPAPI_Initialize failed";
    return false;
  }
  // The graph negotiates stereo. The component folds up to eight channels in when the
  // formats of a Process call name them, so those carry the file's channel count; a
  // mono file is played as a centred stereo pair.
  const int32_t m = std::max(channels, 2);
  ZQStreamFormat negotiatedIn{m, MaskOfCount(m), kBlockFrames, kEffectRate, {}, {}};
  ZQStreamFormat negotiatedOut = negotiatedIn;
  host.IsInputFormatSupported(graph, &negotiatedIn);
  host.IsOutputFormatSupported(graph, &negotiatedOut);
  host.SetIOFormat(graph, &negotiatedIn, &negotiatedOut);
  host.CreateComponent(graph, 0, 0, kEffectRate, kEffectRate);
  ApplyPreset(host, graph, preset);
  if (mode != RenderMode::Host) PrepareModule(host, graph);
  std::optional<BoardAudio> board;
  if (mode == RenderMode::Board) board.emplace();
  const bool moduleLink = mode == RenderMode::Simulation || mode == RenderMode::Offload;
  ModuleLinkTally tally;
  // A module (simulated, behind the offload pin or on the board) gets its parameters
  // through the parameterization thread: wait until they arrived, so that every run
  // starts, and every change lands, on the same block.
  // A DSP that did not get them would play something else than the preset: the render
  // stops with what went wrong rather than write that audio as if it were the render.
  const auto takeFailures = [&] {
    if (board && error.empty()) error = board->error();
    if (error.empty()) error = notices.Problem(mode);
  };
  const auto waitForParameters = [&] {
    takeFailures();  // a link that failed: no wait for it
    if (!error.empty()) return;
    if (moduleLink) WaitForModule(host, graph, tally, error);
    if (board) board->WaitSettled(host, graph);
    takeFailures();
  };
  waitForParameters();

  // The graph applies its input gain to the front pair only; the other channels get the
  // same factor here (0.25 x the gain given to ZQDSPAPI_SetInputGain), so that every
  // channel of a multichannel file enters the chain at one level.
  const double extraChannelFactor = 0.25 * InputGainOf(preset);

  std::vector<std::vector<int32_t>> blocks(m, std::vector<int32_t>(kBlockFrames));
  std::vector<int32_t*> pointers(m);
  for (int32_t c = 0; c < m; ++c) pointers[c] = blocks[c].data();
  ZQBufferList buffers{pointers.data()};
  std::vector<int32_t> interleaved(static_cast<size_t>(kBlockFrames) * static_cast<size_t>(channels));
  std::vector<int32_t> stereo(2 * static_cast<size_t>(kBlockFrames));

  std::optional<AutomationCursor> schedule;
  if (automation) schedule.emplace(*automation);
  const auto start = std::chrono::steady_clock::now();
  int64_t nextReport = 0, done = 0;
  for (int32_t count; error.empty() && (count = source(interleaved.data(), kBlockFrames)) > 0; done += count) {
    for (int32_t i = 0; i < count; ++i) {
      const int32_t* frame = &interleaved[static_cast<size_t>(i) * static_cast<size_t>(channels)];
      for (int32_t c = 0; c < m; ++c) {
        const int32_t s = frame[std::min(c, channels - 1)];
        blocks[c][i] = c < 2 ? s : static_cast<int32_t>(std::lround(s * extraChannelFactor / 256.0)) * 256;
      }
    }
    if (automation) {
      const auto calls = schedule->CallsAt(done / kBlockFrames);
      std::map<int32_t, uint32_t> queuedBy;  // the bytes each code queued before this block
      for (const auto& [code, data] : calls) {
        const uint32_t before = moduleLink ? ParameterBytesQueued(host, graph).value_or(0) : 0;
        host.SetParameter(graph, 0, code, 0, data.data(), static_cast<int32_t>(data.size()));
        if (!moduleLink) continue;
        // A second call of a code before the block replaces the first one's values in
        // the library's queue: what the first one counted may never be sent.
        const uint32_t bytes = ParameterBytesQueued(host, graph).value_or(before) - before;
        if (const auto earlier = queuedBy.find(code); earlier != queuedBy.end()) tally.supersededBytes += earlier->second;
        queuedBy[code] = bytes;
      }
      result.automationCalls += static_cast<int64_t>(calls.size());
      if (!calls.empty()) waitForParameters();
    }
    ZQStreamFormat in{m, MaskOfCount(m), count, kEffectRate, {}, {}};
    ZQStreamFormat out = in;
    host.Process(graph, &buffers, &in, &out);
    if (mode == RenderMode::Offload) PlayOnOffloadPin(blocks[0].data(), blocks[1].data(), count);
    // With Hardware the graph leaves the samples to the DSP: the board's module runs them.
    if (board && !board->Process(blocks[0].data(), blocks[1].data(), count)) {
      error = board->error().empty() ? "the board runs no software (see the board check's report)" : board->error();
      break;
    }
    for (int32_t i = 0; i < count; ++i) {
      stereo[2 * static_cast<size_t>(i)] = blocks[0][i];
      stereo[2 * static_cast<size_t>(i) + 1] = blocks[1][i];
    }
    if (!sink(stereo.data(), count, error)) break;
    if (progress && done >= nextReport) {
      progress(done);
      nextReport += kEffectRate;  // about once per second of audio
    }
  }
  if (board && board->error().empty()) board->WriteAddressFile(host, graph);
  takeFailures();  // a failure the link's thread reported while rendering
  result.framesRendered = done;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (progress) progress(done);

  if (const std::optional<uint32_t> sent = ParameterBytesQueued(host, graph)) {
    const uint32_t markers = board ? board->markerBytes() : tally.markerBytes;
    result.parameterBytesSent = *sent >= markers ? *sent - markers : 0;
  }
  // The board's module is not read through the library (its counters are no reads of the link).
  if (moduleLink) {
    result.module = ReadModuleCounters(host, graph);
    // The module counted the waits' markers among the bytes it received.
    if (result.module) result.module->bytesReceived -= static_cast<int32_t>(tally.markerBytes);
  }
  if (mode == RenderMode::Offload) result.offload = ReadOffloadStatistics();
  result.parameterCalls = host.parameterCalls() - callsBefore;
  host.DisposeComponent(graph, 0, 0);
  host.Free(graph);
  if (!error.empty()) return false;
  return true;
}

bool Render(ZelkavHost& host, const Preset& preset, const Audio& input, RenderResult& result, std::string& error,
            const std::function<void(double)>& progress, RenderMode mode, const Automation* automation) {
  if (input.sampleRate != kEffectRate) {
    error = "the effect runs at 48000 Hz only; the input is at " + std::to_string(input.sampleRate) +
            " Hz (resample it to 48000 Hz first)";
    return false;
  }
  const int64_t frames = input.frames();
  int64_t taken = 0;
  const auto channels = static_cast<size_t>(input.channels);
  const BlockSource source = [&](int32_t* out, int32_t maxFrames) {
    const auto n = static_cast<int32_t>(std::min<int64_t>(maxFrames, frames - taken));
    if (n > 0) std::copy_n(&input.samples[static_cast<size_t>(taken) * channels], static_cast<size_t>(n) * channels, out);
    taken += n;
    return n;
  };
  result.output = Audio{2, kEffectRate, {}};
  result.output.samples.reserve(static_cast<size_t>(2 * frames));
  const BlockSink sink = [&](const int32_t* stereo, int32_t n, std::string&) {
    result.output.samples.insert(result.output.samples.end(), stereo, stereo + 2 * n);
    return true;
  };
  const std::function<void(int64_t)> fraction = [&](int64_t done) {
    if (progress) progress(frames > 0 ? static_cast<double>(done) / static_cast<double>(frames) : 1.0);
  };
  return RenderStream(host, preset, input.channels, source, sink, result, error, fraction, mode, automation);
}

}  // namespace zq::render
