// Peak memory of zelkav-render over two file lengths (44.1 kHz stereo, 16-bit), with the
// levels over time and the JSON summary the tuning console asks for: a render that
// streams holds the same whatever the length. Prints each length's peak resident
// size and the growth per minute, and the hour it extrapolates to (the goal: at most
// 64 MiB for an hour of 44.1 kHz stereo).
//
//   render_streaming_memory [SHORT_MINUTES LONG_MINUTES]   (default 1 and 10)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "child_run.h"

namespace fs = std::filesystem;
using namespace zq::bench;

int main(int argc, char** argv) {
  const double shortMinutes = argc > 2 ? std::atof(argv[1]) : 1.0;
  const double longMinutes = argc > 2 ? std::atof(argv[2]) : 10.0;
  if (!(shortMinutes > 0 && longMinutes > shortMinutes)) {
    std::fprintf(stderr, "usage: render_streaming_memory [SHORT_MINUTES LONG_MINUTES] (short < long)\n");
    return 2;
  }
  const std::string renderer = SiblingProgram("zelkav-render");
  const fs::path folder = ScratchFolder("render-memory");
  long peaks[2] = {};
  const double lengths[2] = {shortMinutes, longMinutes};
  for (int i = 0; i < 2; ++i) {
    const std::string input = (folder / "in.wav").string();
    if (!WriteToneInput(input, lengths[i])) {
      std::fprintf(stderr, "cannot write %s\n", input.c_str());
      return 1;
    }
    const std::string output = (folder / "out.wav").string();
    const ChildRun run = RunChild(renderer,
                                  {input, "-o", output, "--levels", output + ".levels.csv", "--summary-json",
                                   output + ".json"},
                                  ChildErrors::kShown);
    peaks[i] = run.peakKib;
    if (!run.succeeded) {
      std::fprintf(stderr, "%s failed on %.1f minutes\n", renderer.c_str(), lengths[i]);
      return 1;
    }
    std::printf("%6.1f min of 44.1 kHz stereo: peak resident %.1f MiB\n", lengths[i], peaks[i] / 1024.0);
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  const double perMinute = (peaks[1] - peaks[0]) / 1024.0 / (longMinutes - shortMinutes);
  const double hour = peaks[0] / 1024.0 + perMinute * (60.0 - shortMinutes);
  std::printf("growth: %.3f MiB per minute; an hour extrapolates to %.1f MiB (goal: at most 64 MiB)\n", perMinute,
              hour);
  return hour <= 64.0 ? 0 : 1;
}
