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
#include <vector>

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
  const std::string output = (folder / "out.wav").string();
  const auto args = [&output](const std::string& input) {
    return std::vector<std::string>{input, "-o", output, "--levels", output + ".levels.csv", "--summary-json",
                                    output + ".json"};
  };
  if (!PeaksOverToneLengths(renderer, folder, lengths, args, ChildErrors::kShown, "", peaks)) return 1;
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  const double perMinute = (peaks[1] - peaks[0]) / 1024.0 / (longMinutes - shortMinutes);
  const double hour = peaks[0] / 1024.0 + perMinute * (60.0 - shortMinutes);
  std::printf("growth: %.3f MiB per minute; an hour extrapolates to %.1f MiB (goal: at most 64 MiB)\n", perMinute,
              hour);
  return hour <= 64.0 ? 0 : 1;
}
