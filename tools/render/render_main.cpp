// zelkav-render: runs a sound file through Zelkav64 as an audio host would and writes
// the virtualised stereo result.
//
//   zelkav-render [INPUT.wav] [-o OUTPUT.wav] [--preset FILE] [--format 16|24|32|float]
//                 [--demo-seconds S] [--library PATH] [--mode host|sim]
//
// `--mode sim` runs the audio through the in-process DSP module (Hardware and
// Simulation on the iSST platform) and reports the module's counters.
//
// Without an input the built-in demo is rendered. Inputs must be at 48000 Hz.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "demo_signal.h"
#include "render_job.h"

namespace {

using namespace zq::render;

int Usage() {
  std::fprintf(stderr,
               "usage: zelkav-render [INPUT.wav] [-o OUTPUT.wav] [--preset FILE] [--format 16|24|32|float]\n"
               "                     [--demo-seconds S] [--library PATH] [--mode host|sim]\n");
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
  double demoSeconds = 6.0;
  RenderMode mode = RenderMode::Host;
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
      if (name != "host" && name != "sim") return Usage();
      mode = name == "sim" ? RenderMode::Simulation : RenderMode::Host;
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

  Audio input;
  if (inputPath.empty()) {
    input = AudioFromFloats(DemoSignal(demoSeconds), 2, 48000);
  } else if (!ReadAudio(inputPath, input, error)) {
    std::fprintf(stderr, "zelkav-render: %s\n", error.c_str());
    return 1;
  }

  if (mode == RenderMode::Simulation) {
    ForceIntelProcessor();
    std::fprintf(stderr, "zelkav-render: sim mode: the processor is reported as GenuineIntel so that the board link "
                         "picks the iSST module\n");
  }
  ZelkavHost host(libraryPath);
  if (!host.error().empty()) {
    std::fprintf(stderr, "zelkav-render: %s\n", host.error().c_str());
    return 1;
  }
  // A progress line for anything longer than half a minute of audio.
  const bool showProgress = input.frames() > 30 * 48000;
  RenderResult result;
  const bool rendered = Render(host, preset, input, result, error, [&](double done) {
    if (showProgress) std::fprintf(stderr, "\rrendering %3.0f%%", 100.0 * done);
  }, mode);
  if (showProgress) std::fprintf(stderr, "\n");
  if (!rendered) {
    std::fprintf(stderr, "zelkav-render: %s\n", error.c_str());
    return 1;
  }
  if (!WriteAudio(outputPath, result.output, format, error)) {
    std::fprintf(stderr, "zelkav-render: %s\n", error.c_str());
    return 1;
  }

  const double audioSeconds = static_cast<double>(input.frames()) / 48000.0;
  std::printf("input:      %s (%d channels, %d Hz)\n", inputPath.empty() ? "built-in demo" : inputPath.c_str(),
              input.channels, input.sampleRate);
  std::printf("output:     %s (2 channels, %s)\n", outputPath.c_str(), format == "float" ? "float" : (format + "-bit").c_str());
  std::printf("frames:     %lld (%.2f s)\n", static_cast<long long>(input.frames()), audioSeconds);
  std::printf("peak in:    %.2f dBFS\n", result.peakInDb);
  std::printf("peak out:   %.2f dBFS\n", result.peakOutDb);
  std::printf("time:       %.3f s\n", result.seconds);
  if (result.seconds > 0) std::printf("realtime:   %.1fx\n", audioSeconds / result.seconds);
  std::printf("mode:       %s\n", mode == RenderMode::Simulation ? "sim (in-process DSP module)" : "host");
  if (result.module) PrintModuleCounters(*result.module);
  if (result.parameterBytesSent >= 0) {
    std::printf("DSP link:   %lld parameter bytes queued\n", static_cast<long long>(result.parameterBytesSent));
  }
  return 0;
}
