#include "child_run.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace zq::bench {

namespace fs = std::filesystem;

bool WriteToneInput(const std::string& path, double minutes) {
  constexpr int kRate = 44100;
  SF_INFO info{};
  info.channels = 2;
  info.samplerate = kRate;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  std::vector<short> second(2 * kRate);
  const auto seconds = static_cast<int64_t>(minutes * 60);
  for (int64_t s = 0; s < seconds; ++s) {
    for (int i = 0; i < kRate; ++i) {
      const double t = static_cast<double>(s * kRate + i) / kRate;
      const double v = 0.25 * (0.8 + 0.2 * std::sin(0.5 * t)) * std::sin(2 * M_PI * 997.0 * t);
      second[2 * i] = second[2 * i + 1] = static_cast<short>(std::lround(v * 32767));
    }
    sf_writef_short(file, second.data(), kRate);
  }
  return sf_close(file) == 0;
}

std::string SiblingProgram(const std::string& name) {
  std::error_code ignored;
  return (fs::canonical("/proc/self/exe", ignored).parent_path() / name).string();
}

fs::path ScratchFolder(const std::string& prefix) {
  std::error_code ignored;
  const fs::path folder = fs::temp_directory_path(ignored) / (prefix + "-" + std::to_string(getpid()));
  fs::create_directories(folder, ignored);
  return folder;
}

ChildRun RunChild(const std::string& program, const std::vector<std::string>& args, ChildErrors errors) {
  // argv is built before the fork: the child may only call what is safe there.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(stdout);  // the child must not write out what the parent buffered
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || dup2(null, STDIN_FILENO) < 0 || dup2(null, STDOUT_FILENO) < 0 ||
        (errors == ChildErrors::kSilenced && dup2(null, STDERR_FILENO) < 0)) {
      _exit(127);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  ChildRun run;
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return run;
  run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakKib = usage.ru_maxrss;
  run.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

bool PeaksOverToneLengths(const std::string& program, const fs::path& folder, const double (&minutes)[2],
                          const std::function<std::vector<std::string>(const std::string& input)>& argsFor,
                          ChildErrors errors, const std::string& what, long (&peaksKib)[2]) {
  for (int i = 0; i < 2; ++i) {
    const std::string input = (folder / "in.wav").string();
    if (!WriteToneInput(input, minutes[i])) {
      std::fprintf(stderr, "cannot write %s\n", input.c_str());
      return false;
    }
    const ChildRun run = RunChild(program, argsFor(input), errors);
    peaksKib[i] = run.peakKib;
    if (!run.succeeded) {
      std::fprintf(stderr, "%s failed on %.1f minutes\n", program.c_str(), minutes[i]);
      return false;
    }
    std::printf("%6.1f min of 44.1 kHz stereo%s: peak resident %.1f MiB\n", minutes[i], what.c_str(),
                peaksKib[i] / 1024.0);
  }
  return true;
}

}  // namespace zq::bench
