// The whole ZQDSPAPI_Process for one 480-frame (10 ms) stereo block with the immersive
// chain enabled, on every kernel path the processor offers: the host path (gains,
// component 0 with upmix, 17 biquads, 6 FIRs of 128 taps, delay, limiter pair, the final
// stage) and the simulation path (the same audio through the in-process DSP module).
// Reported per frame; then the fast / portable and simulation / host ratios.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_summary.h"
#include "diag/comm_logger.h"
#include "dspapi/audio_graph.h"
#include "dspapi/components.h"
#include "dspapi/parameters.h"
#include "dspapi/process.h"
#include "effect/effect_kernels.h"
#include "effect/limiter.h"
#include "module/qnaudio_module.h"
#include "transport/audio_dsp_comm.h"
#include "transport/transport_factory.h"

namespace zq {
namespace {

constexpr int32_t kFrames = 480;
constexpr double kBlockSeconds = kFrames / 48000.0;

// A stereo block refilled outside the timed region (the chain runs in place).
struct Block {
  std::vector<int32_t> left = std::vector<int32_t>(kFrames), right = std::vector<int32_t>(kFrames);
  uint32_t x = 1;
  void Refill() {
    for (int32_t i = 0; i < kFrames; ++i) {
      x = x * 1664525u + 1013904223u;
      left[i] = (static_cast<int32_t>(x) >> 3) & ~0xff;
      right[i] = (static_cast<int32_t>(x * 3u) >> 3) & ~0xff;
    }
  }
};

void TimeProcess(benchmark::State& state, AudioGraph* graph, KernelPath path) {
  UseKernelPath(path);
  Block block;
  int32_t* channels[2] = {block.left.data(), block.right.data()};
  BufferList buffers{channels};
  StreamFormat format{2, 3, kFrames, 48000, {}, {}};
  for (auto _ : state) {
    state.PauseTiming();
    block.Refill();
    state.ResumeTiming();
    ProcessGraph(graph, &buffers, &format, &format);
    benchmark::DoNotOptimize(block.left.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  // kIsRate | kInvert gives seconds per unit; counting frames in units of 1e-9 makes it ns.
  state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames * 1e-9,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["realtime_factor"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBlockSeconds, benchmark::Counter::kIsRate);
}

void HostPath(benchmark::State& state, KernelPath path) {
  AudioGraph* graph = InitializeGraph(0, "iSST", "", nullptr, nullptr, 2);
  CreateComponent(graph, 0, 0, 48000, 48000);
  const uint8_t on = 1;
  SetParameter(graph, 0, -6, 0, &on, 1);
  const float limiter[3] = {-1.0f, 10.0f, 0.0f};
  SetParameter(graph, 0, 6, 0, reinterpret_cast<const uint8_t*>(limiter), 12);
  TimeProcess(state, graph, path);
  DisposeComponent(graph, 0, 0);
  FreeGraph(graph);
}

// The audio through the module the simulation transport hosts, set up as the host
// path: immersive chain enabled with the same limiter settings, meters off.
void SimulationPath(benchmark::State& state, KernelPath path) {
  using namespace intel_adsp::qnaudio;
  AudioGraph* graph = InitializeGraph(0, "iSST", "", nullptr, nullptr, 2);
  std::unique_ptr<IAudioDspCommEx> transport = CreateIsstTransport(
      nullptr, true, platform::Guid{}, platform::Guid{}, 0, std::make_unique<AudioDspCommLogger>(nullptr, 3));
  LimiterParams limiter{};
  SetupLimiter(limiter, 0.0005, 0.001, -1.0f, 10.0f, 0.0f, 48000.0);
  std::vector<int32_t> words = {(2 << 16) | kIdImmersiveLimiter, kLimiterBlockWords};
  words.insert(words.end(), limiter.Words, limiter.Words + kLimiterBlockWords);
  words.insert(words.end(), {(1 << 16) | kIdImmersiveEnable, 1, 1});
  transport->SetParameters(kMultiParameterConfigId, words.data(), static_cast<uint32_t>(words.size() * 4));
  const int32_t enable = 1;
  transport->SetParameters(kIdIsEnabled, &enable, 4);
  graph->Board.transport = transport.get();
  graph->Simulation = 1;
  TimeProcess(state, graph, path);
  graph->Board.transport = nullptr;
  FreeGraph(graph);
}

std::string Named(const char* what, KernelPath path) { return std::string(what) + "/" + KernelPathName(path); }

}  // namespace
}  // namespace zq

int main(int argc, char** argv) {
  using namespace zq;
  KernelPath best = KernelPath::kPortable;
  for (KernelPath path : kAllKernelPaths) {
    if (!KernelPathAvailable(path)) continue;
    best = path;
    benchmark::RegisterBenchmark(Named("ProcessHost480", path).c_str(), HostPath, path);
    benchmark::RegisterBenchmark(Named("ProcessSim480", path).c_str(), SimulationPath, path);
  }
  const KernelPath chosen = ActiveKernelPath();
  bench::SummaryReporter reporter("ns_per_frame");
  if (!bench::RunAll(argc, argv, reporter)) return 1;
  UseKernelPath(chosen);
  const double host = reporter.Value(Named("ProcessHost480", best));
  std::printf("\nSummary (best path: %s)\n", KernelPathName(best));
  if (host > 0) std::printf("%-44s %8.1f   (goal: at most 150)\n", "host path, ns per stereo frame", host);
  bench::PrintRatio("host path, portable / fast", reporter.Value(Named("ProcessHost480", KernelPath::kPortable)), host,
                    "goal: at least 4");
  bench::PrintRatio("simulation path / host path", reporter.Value(Named("ProcessSim480", best)), host,
                    "goal: at most 1.2");
  return 0;
}
