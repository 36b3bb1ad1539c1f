// zelkav-render: runs a sound file through Zelkav64 as an audio host would and writes
// the virtualised stereo result.
//
//   zelkav-render [INPUT.wav] [-o OUTPUT.wav] [--preset FILE] [--format 16|24|32|float]
//                 [--demo-seconds S] [--library PATH] [--mode host|sim|offload|board]
//                 [--platform isst|acp] [--automation FILE] [--rate HZ]
//
// `--mode sim` runs the audio through the in-process DSP module (Hardware and
// Simulation on the iSST platform) and reports the module's counters.
// `--mode offload` sends the parameters to the emulated audio driver's DSP (the
// machine's platform, or the one `--platform` names) and plays the audio on its
// offload pin. `--mode board` sends the preset to the emulated Realtek board (Hardware
// on "RTKUSB") and runs the audio through the board's DSP module; the board memory is
// ZQ_RTKUSB_BOARD_FILE or a file in the temporary folder, programmed on first use.
//
// `--automation` makes the parameter calls of a timeline between the blocks
// (automation.h). The effect runs at 48000 Hz: inputs at other rates are converted
// on the way in, and the output is converted back to the input's rate, or to `--rate`.
//
// Without an input the built-in demo is rendered.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "board_mode.h"
#include "demo_signal.h"
#include "render_job.h"
#include "resample.h"

namespace {

using namespace zq::render;

int Usage() {
  std::fprintf(stderr,
               "usage: zelkav-render [INPUT.wav] [-o OUTPUT.wav] [--preset FILE] [--format 16|24|32|float]\n"
               "                     [--demo-seconds S] [--library PATH] [--mode host|sim|offload|board]\n"
               "                     [--platform isst|acp] [--automation FILE] [--rate HZ]\n");
  return 2;
}

bool ReadText(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  text = content.str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string inputPath, outputPath = "out.wav", presetPath, format = "24", libraryPath;
  std::string automationPath;
  int32_t outputRate = 0;  // 0: the input's
  double demoSeconds = 6.0;
  RenderMode mode = RenderMode::Host;
  OffloadPlatform platform = OffloadPlatform::Machine;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if ((arg == "-o" || arg == "--output") && hasValue) {
      outputPath = argv[++i];
    } else if (arg == "--preset" && hasValue) {
      presetPath = argv[++i];
    } else if (arg == "--format" && hasValue) {
      format = argv[++i];
    } else if (arg == "--mode" && hasValue) {
      const std::string name = argv[++i];
      if (name == "host") {
        mode = RenderMode::Host;
      } else if (name == "sim") {
        mode = RenderMode::Simulation;
      } else if (name == "offload") {
        mode = RenderMode::Offload;
      } else if (name == "board") {
        mode = RenderMode::Board;
      } else {
        return Usage();
      }
    } else if (arg == "--platform" && hasValue) {
      const std::optional<OffloadPlatform> named = ParseOffloadPlatform(argv[++i]);
      if (!named) return Usage();
      platform = *named;
    } else if (arg == "--automation" && hasValue) {
      automationPath = argv[++i];
    } else if (arg == "--rate" && hasValue) {
      outputRate = std::atoi(argv[++i]);
      if (outputRate < kMinSampleRate || outputRate > kMaxSampleRate) return Usage();
    } else if (arg == "--library" && hasValue) {
      libraryPath = argv[++i];
    } else if (arg == "--demo-seconds" && hasValue) {
      demoSeconds = std::atof(argv[++i]);
      if (!(demoSeconds > 0 && demoSeconds <= 600)) return Usage();
    } else if (!arg.empty() && arg[0] != '-' && inputPath.empty()) {
      inputPath = arg;
    } else {
      return Usage();
    }
  }

  Preset preset;
  std::string error;
  if (!ParsePreset(kDefaultPresetText, preset, error)) {
    std::fprintf(stderr, "zelkav-render: default preset: %s\n", error.c_str());
    return 1;
  }
  if (!presetPath.empty()) {
    std::string text;
    if (!ReadText(presetPath, text)) {
      std::fprintf(stderr, "zelkav-render: cannot read the preset %s\n", presetPath.c_str());
      return 1;
    }
    if (!ParsePreset(text, preset, error)) {
      std::fprintf(stderr, "zelkav-render: %s: %s\n", presetPath.c_str(), error.c_str());
      return 1;
    }
  }

  Automation automation;
  if (!automationPath.empty()) {
    std::string text;
    if (!ReadText(automationPath, text)) {
      std::fprintf(stderr, "zelkav-render: cannot read the automation %s\n", automationPath.c_str());
      return 1;
    }
    if (!ParseAutomation(text, kBlockFrames, 48000, automation, error)) {
      std::fprintf(stderr, "zelkav-render: %s: %s\n", automationPath.c_str(), error.c_str());
      return 1;
    }
  }

  Audio file, input;
  if (inputPath.empty()) {
    file = AudioFromFloats(DemoSignal(demoSeconds), 2, 48000);
  } else if (!ReadAudio(inputPath, file, error)) {
    std::fprintf(stderr, "zelkav-render: %s\n", error.c_str());
    return 1;
  }
  if (outputRate == 0) outputRate = file.sampleRate;
  // A progress line for anything longer than half a minute of audio.
  const bool showProgress = file.frames() > 30 * static_cast<int64_t>(file.sampleRate);
  if (showProgress && file.sampleRate != 48000) std::fprintf(stderr, "converting to 48000 Hz\n");
  if (!Resample(file, 48000, input, error)) {
    std::fprintf(stderr, "zelkav-render: %s\n", error.c_str());
    return 1;
  }

  if (mode == RenderMode::Simulation) {
    ForceIntelProcessor();
    std::fprintf(stderr, "zelkav-render: sim mode: the processor is reported as GenuineIntel so that the board link "
                         "picks the iSST module\n");
  }
  if (mode == RenderMode::Offload && !PrepareOffload(platform, argv[0], error)) {
    std::fprintf(stderr, "zelkav-render: %s\n", error.c_str());
    return 1;
  }
  if (mode == RenderMode::Board) {
    const std::string boardFile = PrepareBoardFile();
    std::fprintf(stderr, "zelkav-render: board mode: the emulated board's memory is %s\n", boardFile.c_str());
  }
  ZelkavHost host(libraryPath);
  if (!host.error().empty()) {
    std::fprintf(stderr, "zelkav-render: %s\n", host.error().c_str());
    return 1;
  }
  RenderResult result;
  const bool rendered = Render(host, preset, input, result, error, [&](double done) {
    if (showProgress) std::fprintf(stderr, "\rrendering %3.0f%%", 100.0 * done);
  }, mode, automationPath.empty() ? nullptr : &automation);
  if (showProgress) std::fprintf(stderr, "\n");
  if (!rendered) {
    std::fprintf(stderr, "zelkav-render: %s\n", error.c_str());
    return 1;
  }
  Audio output;
  if (showProgress && outputRate != 48000) std::fprintf(stderr, "converting to %d Hz\n", outputRate);
  if (!Resample(result.output, outputRate, output, error) || !WriteAudio(outputPath, output, format, error)) {
    std::fprintf(stderr, "zelkav-render: %s\n", error.c_str());
    return 1;
  }

  const double audioSeconds = static_cast<double>(file.frames()) / file.sampleRate;
  std::printf("input:      %s (%d channels, %d Hz)\n", inputPath.empty() ? "built-in demo" : inputPath.c_str(),
              file.channels, file.sampleRate);
  std::printf("output:     %s (2 channels, %d Hz, %s)\n", outputPath.c_str(), outputRate,
              format == "float" ? "float" : (format + "-bit").c_str());
  if (file.sampleRate != 48000 || outputRate != 48000) {
    std::printf("resampler:  %s, through the effect's 48000 Hz\n", ResamplerName().c_str());
  }
  std::printf("frames:     %lld (%.2f s)\n", static_cast<long long>(file.frames()), audioSeconds);
  std::printf("peak in:    %.2f dBFS\n", result.peakInDb);
  std::printf("peak out:   %.2f dBFS\n", result.peakOutDb);
  std::printf("time:       %.3f s\n", result.seconds);
  if (result.seconds > 0) std::printf("realtime:   %.1fx\n", audioSeconds / result.seconds);
  std::printf("mode:       %s\n", mode == RenderMode::Simulation ? "sim (in-process DSP module)"
                                  : mode == RenderMode::Offload  ? "offload (emulated driver's DSP)"
                                  : mode == RenderMode::Board    ? "board (the emulated Realtek board's DSP module)"
                                                                 : "host");
  std::printf("parameters: %lld calls (%lld by the automation)\n", static_cast<long long>(result.parameterCalls),
              static_cast<long long>(result.automationCalls));
  if (result.module) PrintModuleCounters(*result.module);
  if (result.offload) PrintOffloadStatistics(*result.offload);
  if (result.parameterBytesSent >= 0) {
    std::printf("DSP link:   %lld parameter bytes queued\n", static_cast<long long>(result.parameterBytesSent));
  }
  return 0;
}
