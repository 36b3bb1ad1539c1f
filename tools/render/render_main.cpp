// zelkav-render: runs a sound file through Zelkav64 as an audio host would and writes
// the virtualised stereo result, with a summary of levels, loudness, clipping and
// latency. `zelkav-render --help` lists the options (render_options.*); docs/presets.md
// describes presets and levels, docs/tuning.md automation and the files for the console.
//
// The jobs are apart: the command line (render_options), the preset and automation
// texts (preset, automation), what each mode needs before the library loads
// (mode_setup), the input (render_input), the streaming render to the output files
// (stream_render, render_outputs) and the summary (summary). The effect runs at 48000
// Hz: inputs at other rates are converted on the way in, and the output back to the
// input's rate, or to `--rate`.
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "channel_layout.h"
#include "heard_channels.h"
#include "mode_setup.h"
#include "preset_keys_json.h"
#include "render_input.h"
#include "render_job.h"
#include "render_options.h"
#include "render_outputs.h"
#include "safe_output.h"
#include "resample.h"
#include "stream_render.h"
#include "summary.h"

namespace {

using namespace zq::render;
namespace fs = std::filesystem;

// The whole text of `path`; false with `why` for a file that cannot be read, and for a
// folder (which a stream opens and reads as empty text: a preset named by mistake as
// its folder would render the defaults without a word).
bool ReadText(const std::string& path, std::string& text, std::string& why) {
  std::error_code ignored;
  if (fs::is_directory(path, ignored)) {
    why = "it is a folder";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = std::strerror(errno);
    return false;
  }
  std::ostringstream content;
  content << in.rdbuf();
  text = content.str();
  return true;
}

// The same file, however named (links, relative paths): compared by identity when both
// exist, else by their normalised absolute paths.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ignored;
  if (fs::exists(a, ignored) && fs::exists(b, ignored)) return fs::equivalent(a, b, ignored);
  return fs::weakly_canonical(fs::absolute(a, ignored), ignored) == fs::weakly_canonical(fs::absolute(b, ignored), ignored);
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "zelkav-render: %s\n", message.c_str());
  return 1;
}

// Empty when the results may be written: rendering into the input destroys it, and two
// results written to one name leave one of them.
std::string ResultsClash(const RenderOptions& options) {
  const std::pair<std::string, std::string> written[] = {{options.outputPath, "the output"},
                                                         {options.levelsPath, "the levels file"},
                                                         {options.summaryJsonPath, "the summary's JSON"}};
  for (size_t i = 0; i < std::size(written); ++i) {
    if (written[i].first.empty()) continue;
    if (!options.inputPath.empty() && SameFile(options.inputPath, written[i].first)) {
      return written[i].second + " " + written[i].first + " is the input file; name another" +
             (i == 0 ? " output with -o" : " file");
    }
    for (size_t k = 0; k < i; ++k) {
      if (!written[k].first.empty() && SameFile(written[k].first, written[i].first)) {
        return written[i].second + " " + written[i].first + " is also " + written[k].second + "; name another file";
      }
    }
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  const auto start = std::chrono::steady_clock::now();
  RenderOptions options;
  std::string error;
  switch (ParseRenderOptions(argc, argv, options, error)) {
    case ParseOutcome::Refused:
      std::fprintf(stderr, "zelkav-render: %s\n", error.c_str());
      return 2;
    case ParseOutcome::Help:
      std::fputs(kRenderUsage, stdout);
      return 0;
    case ParseOutcome::Render:
      break;
  }

  Preset preset;
  if (!ParsePreset(kDefaultPresetText, preset, error)) return Fail("default preset: " + error);
  if (options.printPresetKeys) {
    std::printf("%s\n", PresetKeysJson(preset).dump(2).c_str());
    return 0;
  }
  if (!options.presetPath.empty()) {
    std::string text;
    std::string why;
    if (!ReadText(options.presetPath, text, why)) return Fail("cannot read the preset " + options.presetPath + ": " + why);
    if (!ParsePreset(text, preset, error)) return Fail(options.presetPath + ": " + error);
  }
  if (options.printPreset) {
    std::printf("# the effective preset: %s laid over the default\n%s",
                options.presetPath.empty() ? "no preset file" : options.presetPath.c_str(), FormatPreset(preset).c_str());
    return 0;
  }

  Automation automation;
  if (!options.automationPath.empty()) {
    std::string text;
    std::string why;
    if (!ReadText(options.automationPath, text, why)) {
      return Fail("cannot read the automation " + options.automationPath + ": " + why);
    }
    if (!ParseAutomation(text, kBlockFrames, 48000, automation, error, &preset)) {
      return Fail(options.automationPath + ": " + error);
    }
  }

  // Refused before anything is read or written.
  if (const std::string clash = ResultsClash(options); !clash.empty()) return Fail(clash);

  RenderInput input;
  if (!input.Open(options.inputPath, options.demoSeconds, options.tailMs, error)) return Fail(error);
  const int32_t channels = input.channels();
  const int32_t rate = input.sampleRate();
  if (options.outputRate == 0) options.outputRate = rate;
  for (int32_t r : {rate, options.outputRate}) {
    if (r < kMinSampleRate || r > kMaxSampleRate) {
      return Fail("sample rate " + std::to_string(r) + " Hz is outside " + std::to_string(kMinSampleRate) + " .. " +
                  std::to_string(kMaxSampleRate) + " Hz");
    }
  }
  if (channels < 1 || channels > 8) {
    return Fail("the input has " + std::to_string(channels) + " channels; 1 to 8 are supported");
  }
  // The file's own channels, and those of them the effect hears (heard_channels.h).
  const bool moduleMode = options.mode != RenderMode::Host;
  const FileChannels fileChannels = input.fromFile()
                                        ? PlaceFileChannels(input.reader().fileChannels(), input.reader().positions())
                                        : PlaceFileChannels(channels, {});
  const std::vector<int32_t> unheard = UnheardFileChannels(fileChannels, moduleMode);
  if (static_cast<int32_t>(unheard.size()) == fileChannels.count) {
    return Fail(options.inputPath + ": the effect hears none of its channels " + NameFileChannels(fileChannels, unheard) +
                " (" + UnheardReason(moduleMode) + "), so the render would be silence");
  }
  const auto expectedFrames =
      static_cast<int64_t>(std::llround(static_cast<double>(input.frames() + input.tailFrames()) * 48000.0 / rate));

  // Progress only on a terminal, and only once a render has taken more than a second.
  const bool terminal = isatty(STDERR_FILENO) != 0;
  bool progressShown = false;
  const auto progress = [&](int64_t done) {
    if (!terminal || std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) return;
    std::fprintf(stderr, "\rrendering %3.0f%%", 100.0 * static_cast<double>(done) / std::max<int64_t>(expectedFrames, 1));
    progressShown = true;
  };

  // Set up before the library loads, undone after it is gone.
  ModeSetup setup;
  if (!setup.Prepare(options, argv[0], error)) return Fail(error);
  ZelkavHost host(options.libraryPath);
  if (!host.error().empty()) return Fail(host.error());

  // An existing output is replaced, and the summary says so: re-rendering into the same
  // file is the usual loop, but a file must never vanish without a word. Every file is
  // written beside its name and takes it only when the render is whole (render_outputs.h).
  std::error_code existsFailed;
  const bool replacing = fs::exists(options.outputPath, existsFailed);
  RenderOutputs outputs(options.force);
  // Checked before the render, written after it.
  const std::string summaryJsonPartial = options.summaryJsonPath.empty() ? "" : outputs.Add(options.summaryJsonPath);
  if (!outputs.error().empty()) return Fail(outputs.error());
  RenderSummary summary;
  RenderResult result;
  const bool rendered = StreamRender(host, preset, options.automationPath.empty() ? nullptr : &automation, options,
                                     input, fileChannels.placedAt, outputs, summary, result, error, progress);
  if (progressShown) std::fprintf(stderr, "\n");
  if (!rendered) return Fail(error);

  summary.inputPath = options.inputPath;
  // The file's channels with their levels, wherever the placement put them.
  std::vector<ChannelLevel> fileLevelsIn;
  for (int32_t c = 0; c < fileChannels.count; ++c) {
    fileLevelsIn.push_back(summary.input.levels[static_cast<size_t>(fileChannels.placedAt[static_cast<size_t>(c)])]);
    // A file the mask placed elsewhere shows its channels by their speakers.
    if (!summary.layoutNote.empty()) fileLevelsIn.back().speaker = SpeakerOf(fileChannels, c + 1);
  }
  summary.input.channels = fileChannels.count;
  summary.input.levels = fileLevelsIn;
  summary.outputPath = options.outputPath;
  summary.format = options.format;
  summary.container = options.container;
  summary.replacing = replacing;
  if (rate != 48000 || options.outputRate != 48000) summary.resamplerName = ResamplerName();
  summary.inputFrames = input.frames();
  summary.tailMs = options.tailMs;
  // Input channels the effect does not hear are named, not dropped without a word.
  summary.unheardChannels = unheard;
  summary.unheardReason = UnheardReason(moduleMode);
  // Changes due at or after the last block never ran: say so rather than drop them.
  for (const AutomationChange& change : automation.changes) {
    if (change.firstBlock * kBlockFrames >= result.framesRendered) ++summary.lateAutomationChanges;
  }
  summary.framesRendered = result.framesRendered;
  summary.latencySamples = preset.bypass || !preset.immersive ? 0 : kChainLatencyFrames;
  summary.mode = options.mode;
  if (options.mode == RenderMode::Offload) summary.platformName = OffloadPlatformName();
  summary.parameterCalls = result.parameterCalls;
  summary.automationCalls = result.automationCalls;
  summary.parameterBytesSent = result.parameterBytesSent;
  summary.module = result.module;
  summary.offload = result.offload;
  summary.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  if (!summaryJsonPartial.empty()) {
    errno = 0;
    std::ofstream json(summaryJsonPartial, std::ios::binary | std::ios::trunc);
    json << SummaryJson(summary).dump(2) << "\n";
    json.close();
    if (!json) return Fail("cannot write the summary's JSON " + options.summaryJsonPath + ": " + SystemReason(errno));
  }
  if (!outputs.Commit(error)) return Fail(error);
  std::fputs(FormatSummaryText(summary).c_str(), stdout);
  return 0;
}
