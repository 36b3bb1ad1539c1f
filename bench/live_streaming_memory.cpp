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
  for (int i = 0; i < 2; ++i) {
    const std::string input = (folder / "in.wav").string();
    if (!WriteToneInput(input, lengths[i])) {
      std::fprintf(stderr, "cannot write %s\n", input.c_str());
      return 1;
    }
    const ChildRun run = RunChild(engine, {input, "--blocks", blocks}, ChildErrors::kSilenced);
    peaks[i] = run.peakKib;
    if (!run.succeeded) {
      std::fprintf(stderr, "%s failed on %.1f minutes\n", engine.c_str(), lengths[i]);
      return 1;
    }
    std::printf("%6.1f min of 44.1 kHz stereo, %s blocks played: peak resident %.1f MiB\n", lengths[i],
                blocks.c_str(), peaks[i] / 1024.0);
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  const double perMinute = (peaks[1] - peaks[0]) / 1024.0 / (longMinutes - shortMinutes);
  std::printf("growth: %.3f MiB per minute of file; 30 minutes extrapolate to %.1f MiB\n", perMinute,
              peaks[0] / 1024.0 + perMinute * (30.0 - shortMinutes));
  // Four MiB over the whole range is noise; a whole-file buffer costs some 23 MiB a minute.
  return perMinute * (longMinutes - shortMinutes) <= 4.0 ? 0 : 1;
}
