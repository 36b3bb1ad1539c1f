#pragma once
// A console reporter that also keeps each benchmark's figure (the median when
// repetitions ran), so that a program can print its ratios after the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace zq::bench {

class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  explicit SummaryReporter(std::string counter) : counter_(std::move(counter)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto found = run.counters.find(counter_);
      if (found == run.counters.end()) continue;
      const std::string& aggregate = run.aggregate_name;
      if (!aggregate.empty() && aggregate != "median") continue;
      const std::string name = run.run_name.str();
      // A median replaces the single runs it summarises.
      if (aggregate == "median" || !medians_.count(name)) values_[name] = found->second.value;
      if (aggregate == "median") medians_[name] = true;
    }
  }

  // The figure of a benchmark, or a negative value when it did not run.
  double Value(const std::string& name) const {
    const auto found = values_.find(name);
    return found == values_.end() ? -1.0 : found->second;
  }

 private:
  std::string counter_;
  std::map<std::string, double> values_;
  std::map<std::string, bool> medians_;
};

// Runs the registered benchmarks with the reporter; false when the arguments were wrong.
inline bool RunAll(int argc, char** argv, SummaryReporter& reporter) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return true;
}

inline void PrintRatio(const char* what, double numerator, double denominator, const char* goal) {
  if (numerator <= 0 || denominator <= 0) return;
  std::printf("%-44s %8.3f   (%s)\n", what, numerator / denominator, goal);
}

}  // namespace zq::bench
