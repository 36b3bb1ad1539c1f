// Peak memory of zelkav-live over two file lengths (44.1 kHz stereo, 16-bit), each
// played for the same number of blocks: an engine that streams its input holds the
// same whatever the file's length. Prints each length's peak resident size, the growth
// per minute of file and the 30-minute file it extrapolates to (the goal: what a
// 10-second file costs, within a few MiB).
//
//   live_streaming_memory [SHORT_MINUTES LONG_MINUTES [BLOCKS]]   (default 1, 30 and 300)
#include <fcntl.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A 997 Hz tone at -12 dBFS with a slow tremolo, written a second at a time.
bool WriteInput(const std::string& path, double minutes) {
  SF_INFO info{};
  info.channels = 2;
  info.samplerate = 44100;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  std::vector<short> second(2 * 44100);
  const auto seconds = static_cast<int64_t>(minutes * 60);
  for (int64_t s = 0; s < seconds; ++s) {
    for (int i = 0; i < 44100; ++i) {
      const double t = static_cast<double>(s * 44100 + i) / 44100.0;
      const double v = 0.25 * (0.8 + 0.2 * std::sin(0.5 * t)) * std::sin(2 * M_PI * 997.0 * t);
      second[2 * i] = second[2 * i + 1] = static_cast<short>(std::lround(v * 32767));
    }
    sf_writef_short(file, second.data(), 44100);
  }
  return sf_close(file) == 0;
}

// Plays `input` for `blocks` blocks; the engine's peak resident size in KiB, or -1.
long PeakKib(const std::string& engine, const std::string& input, const std::string& blocks) {
  std::fflush(stdout);  // the child must not write out what the parent buffered
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || dup2(null, STDIN_FILENO) < 0 || dup2(null, STDOUT_FILENO) < 0 || dup2(null, STDERR_FILENO) < 0) {
      _exit(127);
    }
    execl(engine.c_str(), engine.c_str(), input.c_str(), "--blocks", blocks.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  return usage.ru_maxrss;  // KiB on Linux
}

}  // namespace

int main(int argc, char** argv) {
  const double shortMinutes = argc > 2 ? std::atof(argv[1]) : 1.0;
  const double longMinutes = argc > 2 ? std::atof(argv[2]) : 30.0;
  const std::string blocks = argc > 3 ? argv[3] : "300";
  if (!(shortMinutes > 0 && longMinutes > shortMinutes) || std::atoi(blocks.c_str()) <= 0) {
    std::fprintf(stderr, "usage: live_streaming_memory [SHORT_MINUTES LONG_MINUTES [BLOCKS]] (short < long)\n");
    return 2;
  }
  std::error_code ignored;
  const fs::path self = fs::canonical("/proc/self/exe", ignored);
  const std::string engine = (self.parent_path() / "zelkav-live").string();
  const fs::path folder = fs::temp_directory_path(ignored) / ("live-memory-" + std::to_string(getpid()));
  fs::create_directories(folder, ignored);
  long peaks[2] = {};
  const double lengths[2] = {shortMinutes, longMinutes};
  for (int i = 0; i < 2; ++i) {
    const std::string input = (folder / "in.wav").string();
    if (!WriteInput(input, lengths[i])) {
      std::fprintf(stderr, "cannot write %s\n", input.c_str());
      return 1;
    }
    peaks[i] = PeakKib(engine, input, blocks);
    if (peaks[i] < 0) {
      std::fprintf(stderr, "%s failed on %.1f minutes\n", engine.c_str(), lengths[i]);
      return 1;
    }
    std::printf("%6.1f min of 44.1 kHz stereo, %s blocks played: peak resident %.1f MiB\n", lengths[i],
                blocks.c_str(), peaks[i] / 1024.0);
  }
  fs::remove_all(folder, ignored);
  const double perMinute = (peaks[1] - peaks[0]) / 1024.0 / (longMinutes - shortMinutes);
  std::printf("growth: %.3f MiB per minute of file; 30 minutes extrapolate to %.1f MiB\n", perMinute,
              peaks[0] / 1024.0 + perMinute * (30.0 - shortMinutes));
  // Four MiB over the whole range is noise; a whole-file buffer costs some 23 MiB a minute.
  return perMinute * (longMinutes - shortMinutes) <= 4.0 ? 0 : 1;
}
