/*
 * Renders a generated stereo demo through the Zelkav library in one pass and writes it as a 24-bit
 * WAV file. The options are settled first, then the preset, the mode's requirements and the host
 * are checked in turn, so nothing is rendered until each has passed. Levels of input and output
 * are measured only after the file is written. Bad arguments end with status 2, a failure in the
 * work itself with 1, both with a message on stderr.
 */
#include "demo_render.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "demo_signal.h"
#include "levels.h"
#include "platform/cpu_vendor.h"
#include "render_job.h"

namespace zq::hostdemo {
namespace {

using namespace zq::render;

int Usage() {
  std::fprintf(stderr, "usage: zq-hostdemo --mode host|sim|offload [-o OUTPUT.wav] [--demo-seconds S]\n");
  return 2;
}

// The vendor the library reads (CPUID alone), and whether it picks the ACP platform for it.
std::string ProcessorVendor() { return platform::CpuidVendorText(); }
// Takes the vendor by value so it can be lowercased in place: "AuthenticAMD" becomes
// "authenticamd" and matches, "GenuineIntel" does not.
bool LibraryPicksAcp(std::string vendor) {
  std::transform(vendor.begin(), vendor.end(), vendor.begin(), [](unsigned char c) { return std::tolower(c); });
  return vendor.find("amd") != std::string::npos;
}

}  // namespace

int RenderDemo(int argc, char** argv) {
  std::string outputPath = "out.wav";
  double demoSeconds = 6.0;
  RenderMode mode = RenderMode::Host;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option given last has no value, so it matches no branch below and ends in the usage
    // message.
    const bool hasValue = i + 1 < argc;
    if ((arg == "-o" || arg == "--output") && hasValue) {
      outputPath = argv[++i];
    } else if (arg == "--mode" && hasValue) {
      const std::string name = argv[++i];
      if (name == "host") {
        mode = RenderMode::Host;
      } else if (name == "sim") {
        mode = RenderMode::Simulation;
      } else if (name == "offload") {
        mode = RenderMode::Offload;
      } else {
        return Usage();
      }
    } else if (arg == "--demo-seconds" && hasValue) {
      demoSeconds = std::atof(argv[++i]);
      // atof gives 0 for text that is no number, which this refuses; the negated form refuses NaN
      // too.
      if (!(demoSeconds > 0 && demoSeconds <= 600)) return Usage();
    } else {
      return Usage();
    }
  }
  // The simulated module is the iSST one; the library picks iSST on a processor that
  // is not an AMD one, and cannot be told otherwise.
  if (mode == RenderMode::Simulation && LibraryPicksAcp(ProcessorVendor())) {
    std::fprintf(stderr,
                 "zq-hostdemo: sim mode needs the iSST platform, which the library picks on an Intel processor "
                 "only (this one is %s)\n",
                 ProcessorVendor().c_str());
    return 1;
  }

  Preset preset;
  std::string error;
  if (!ParsePreset(kDefaultPresetText, preset, error)) {
    std::fprintf(stderr, "zq-hostdemo: default preset: %s\n", error.c_str());
    return 1;
  }
  // Runs before the host is created, because it may set the environment variable that names the
  // emulated driver's topology.
  if (mode == RenderMode::Offload && !PrepareOffload(OffloadPlatform::Machine, argv[0], error)) {
    std::fprintf(stderr, "zq-hostdemo: %s\n", error.c_str());
    return 1;
  }
  // Samples become 24-bit values in the upper bits of 32-bit words: 0.5 turns into 4194304 * 256.
  const Audio input = AudioFromFloats(DemoSignal(demoSeconds), 2, 48000);
  ZelkavHost host("");
  if (!host.error().empty()) {
    std::fprintf(stderr, "zq-hostdemo: %s\n", host.error().c_str());
    return 1;
  }
  RenderResult result;
  // A failed render skips the write, so no output file is touched; error holds the message of
  // whichever step failed.
  if (!Render(host, preset, input, result, error, {}, mode) || !WriteAudio(outputPath, result.output, "24", error)) {
    std::fprintf(stderr, "zq-hostdemo: %s\n", error.c_str());
    return 1;
  }
  std::printf("output:     %s (2 channels, 48000 Hz, 24-bit)\n", outputPath.c_str());
  std::printf("frames:     %lld (%.2f s)\n", static_cast<long long>(input.frames()), demoSeconds);
  const auto inputLevels = MeasureLevels(input);
  const auto outputLevels = MeasureLevels(result.output);
  std::printf("peak in:    %s\n", FormatPerChannel(inputLevels, &ChannelLevel::peakDb).c_str());
  std::printf("peak out:   %s\n", FormatPerChannel(outputLevels, &ChannelLevel::peakDb).c_str());
  std::printf("clipped:    %s\n", FormatClipped(outputLevels).c_str());
  std::printf("mode:       %s\n", mode == RenderMode::Simulation ? "sim (in-process DSP module)"
                                  : mode == RenderMode::Offload  ? "offload (emulated driver's DSP)"
                                                                 : "host");
  if (result.module) PrintModuleCounters(*result.module);
  if (result.offload) PrintOffloadStatistics(*result.offload);
  return 0;
}

}  // namespace zq::hostdemo
