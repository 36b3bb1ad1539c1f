// Wall time of zelkav-render in each mode, as a user runs it: the whole program, from
// start to exit. Two workloads: the built-in demo (6 s), and the automation example of
// docs/tuning.md on a 10 s demo (405 parameter calls). Prints each mode's median over
// the runs, its speed against real time, its ratio to host mode (the goal: sim, offload
// and board within 1.2 x host on the demo), and whether the module modes rendered the
// same bytes.
//
//   render_mode_speed [RUNS]   (default 5)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "child_run.h"

namespace {

namespace fs = std::filesystem;
using namespace zq::bench;

// The example of docs/tuning.md, "Automation".
constexpr const char* kAutomationExample =
    "0.5        immersive  off\n"
    "1.0        immersive  on\n"
    "2.0..4.0   spatial_gains  1 1 1 1 1 1 1 1 1 1 1  ->  1 1 1 1 1 1 1 1 1 1 0.25\n"
    "5.0        eq1  peaking 1000 2 6\n"
    "6.0..8.0   output_gain_db  0 -> -6\n";

const char* const kModes[] = {"host", "sim", "offload", "board"};

std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Workload {
  const char* name;
  double audioSeconds;
  std::vector<std::string> args;
};

// Runs every mode `runs` times, interleaved so that a change in the machine's load
// falls on all modes alike; prints the table. False when a render failed.
bool Measure(const std::string& renderer, const fs::path& folder, const Workload& work, int runs) {
  std::vector<double> seconds[std::size(kModes)];
  for (int r = 0; r < runs; ++r) {
    for (size_t m = 0; m < std::size(kModes); ++m) {
      std::vector<std::string> args = work.args;
      args.insert(args.end(), {"--mode", kModes[m], "-o", (folder / (std::string(kModes[m]) + ".wav")).string()});
      const ChildRun run = RunChild(renderer, args, ChildErrors::kSilenced);
      if (!run.succeeded) {
        std::fprintf(stderr, "zelkav-render --mode %s failed on %s\n", kModes[m], work.name);
        return false;
      }
      seconds[m].push_back(run.wallSeconds);
    }
  }
  std::printf("%s (%.0f s of audio, %d runs each):\n", work.name, work.audioSeconds, runs);
  std::printf("  %-8s %10s %10s %10s\n", "mode", "median s", "x realtime", "/ host");
  double host = 0;
  for (size_t m = 0; m < std::size(kModes); ++m) {
    std::sort(seconds[m].begin(), seconds[m].end());
    const double median = seconds[m][seconds[m].size() / 2];
    if (m == 0) host = median;
    std::printf("  %-8s %10.3f %10.1f %10.2f\n", kModes[m], median, work.audioSeconds / median, median / host);
  }
  const std::string sim = Contents(folder / "sim.wav");
  const bool same = Contents(folder / "offload.wav") == sim && Contents(folder / "board.wav") == sim;
  std::printf("  sim, offload and board outputs: %s\n", same ? "identical" : "DIFFERENT");
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  if (runs < 1 || runs > 100) {
    std::fprintf(stderr, "usage: render_mode_speed [RUNS] (1 to 100)\n");
    return 2;
  }
  const std::string renderer = SiblingProgram("zelkav-render");
  const fs::path folder = ScratchFolder("render-mode-speed");
  const std::string automation = (folder / "moves.txt").string();
  std::ofstream(automation) << kAutomationExample;
  // The board's memory in the run's own folder, so that no other render shares it.
  setenv("ZQ_RTKUSB_BOARD_FILE", (folder / "board.bin").c_str(), 1);

  const Workload workloads[] = {
      {"demo", 6.0, {}},
      {"automation example", 10.0, {"--demo-seconds", "10", "--automation", automation}},
  };
  bool ok = true;
  for (const Workload& work : workloads) ok = Measure(renderer, folder, work, runs) && ok;
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return ok ? 0 : 1;
}
