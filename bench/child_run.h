// What the benchmarks that measure a whole program share: the tone file they feed it,
// where its binary and a scratch folder are, and one run of it with its peak memory and
// wall time.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zq::bench {

// A 997 Hz tone at -12 dBFS with a slow tremolo, 44.1 kHz stereo 16-bit WAV, written a
// second at a time so that an hour costs no more memory than a second. False when the
// file cannot be written.
bool WriteToneInput(const std::string& path, double minutes);

// The program `name` built beside this benchmark.
std::string SiblingProgram(const std::string& name);

// A fresh folder under the temporary directory, named for `prefix` and this process, so
// that two benchmarks running at once do not share files.
std::filesystem::path ScratchFolder(const std::string& prefix);

struct ChildRun {
  bool succeeded = false;  // started, and exited with 0
  long peakKib = 0;        // peak resident size (Linux reports KiB)
  double wallSeconds = 0;  // from fork to exit
};

enum class ChildErrors { kShown, kSilenced };

// Runs `program` with `args`, its input and output on /dev/null (its errors too, with
// kSilenced), and waits for it.
ChildRun RunChild(const std::string& program, const std::vector<std::string>& args, ChildErrors errors);

// Writes a tone file of each of `minutes` into `folder` and runs `program` on it with the
// arguments `argsFor` gives for the file; prints each length's peak resident size, with
// `what` after the length ("", ", 300 blocks played"). The peaks in KiB, or false after
// saying which file or run failed.
bool PeaksOverToneLengths(const std::string& program, const std::filesystem::path& folder, const double (&minutes)[2],
                          const std::function<std::vector<std::string>(const std::string& input)>& argsFor,
                          ChildErrors errors, const std::string& what, long (&peaksKib)[2]);

}  // namespace zq::bench
