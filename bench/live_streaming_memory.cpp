// Peak memory of zelkav-live over two file lengths (44.1 kHz stereo, 16-bit), each
// played for the same number of blocks: an engine that streams its input holds the
// same whatever the file's length. Prints each length's peak resident size, the growth
// per minute of file and the 30-minute file it extrapolates to (the goal: what a
// 10-second file costs, within a few MiB).
//
//   live_streaming_memory [SHORT_MINUTES LONG_MINUTES [BLOCKS]]   (default 1, 30 and 300)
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
  const double longMinutes = argc > 2 ? std::atof(argv[2]) : 30.0;
  const std::string blocks = argc > 3 ? argv[3] : "300";
  if (!(shortMinutes > 0 && longMinutes > shortMinutes) || std::atoi(blocks.c_str()) <= 0) {
    std::fprintf(stderr, "usage: live_streaming_memory [SHORT_MINUTES LONG_MINUTES [BLOCKS]] (short < long)\n");
    return 2;
  }
  const std::string engine = SiblingProgram("zelkav-live");
  const fs::path folder = ScratchFolder("live-memory");
  long peaks[2] = {};
  const double lengths[2] = {shortMinutes, longMinutes};
  const auto args = [&blocks](const std::string& input) { return std::vector<std::string>{input, "--blocks", blocks}; };
  if (!PeaksOverToneLengths(engine, folder, lengths, args, ChildErrors::kSilenced, ", " + blocks + " blocks played",
                            peaks)) {
    return 1;
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  const double perMinute = (peaks[1] - peaks[0]) / 1024.0 / (longMinutes - shortMinutes);
  std::printf("growth: %.3f MiB per minute of file; 30 minutes extrapolate to %.1f MiB\n", perMinute,
              peaks[0] / 1024.0 + perMinute * (30.0 - shortMinutes));
  // Four MiB over the whole range is noise; a whole-file buffer costs some 23 MiB a minute.
  return perMinute * (longMinutes - shortMinutes) <= 4.0 ? 0 : 1;
}
