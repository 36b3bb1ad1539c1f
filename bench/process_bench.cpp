// The whole ZQDSPAPI_Process (ProcessGraph, its body) with the immersive chain enabled,
// on every kernel path the processor offers: the host path (gains, component 0 with
// upmix, 17 biquads, 6 FIRs of 128 taps, delay, limiter pair, the final stage) and the
// simulation path (the same audio through the in-process DSP module), at 480 frames in
// stereo. On every vector path also a sweep of stereo call sizes (1 to 1024 frames),
// which shows the fixed cost of a call, and on the best path the same at 8 channels,
// which shows the cost of the extra channels. Reported per frame; then the ratios the
// performance goals name, the AVX2 path's apart.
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

constexpr int32_t kSampleRate = 48000;
constexpr int32_t kSignalFrames = 1 << 14;  // 16384 frames per channel: fits L2 with 8 channels

// A random 24-bit signal per channel; each call takes the next `frames` of it in place,
// and the signal is refilled outside the timed region when it runs out. Pausing the
// timer for every call would cost more than a short call itself.
struct Signal {
  std::vector<std::vector<int32_t>> channels;
  uint32_t x = 1;
  explicit Signal(int32_t count) : channels(static_cast<size_t>(count), std::vector<int32_t>(kSignalFrames)) {
    Refill();
  }
  void Refill() {
    for (int32_t i = 0; i < kSignalFrames; ++i) {
      for (std::vector<int32_t>& channel : channels) {
        x = x * 1664525u + 1013904223u;
        channel[static_cast<size_t>(i)] = (static_cast<int32_t>(x) >> 7) & ~0xff;
      }
    }
  }
};

struct Shape {
  int32_t frames, channels;
};

void TimeProcess(benchmark::State& state, AudioGraph* graph, KernelPath path, Shape shape) {
  UseKernelPath(path);
  Signal signal(shape.channels);
  int32_t* channels[8] = {};
  BufferList buffers{channels};
  const uint32_t mask = shape.channels == 8 ? 0xffu : 0x3u;
  StreamFormat format{shape.channels, mask, shape.frames, kSampleRate, {}, {}};
  int32_t at = 0;
  for (auto _ : state) {
    if (at + shape.frames > kSignalFrames) {
      state.PauseTiming();
      signal.Refill();
      at = 0;
      state.ResumeTiming();
    }
    for (int32_t c = 0; c < shape.channels; ++c) channels[c] = signal.channels[static_cast<size_t>(c)].data() + at;
    ProcessGraph(graph, &buffers, &format, &format);
    benchmark::DoNotOptimize(channels[0]);
    benchmark::ClobberMemory();
    at += shape.frames;
  }
  const double frames = static_cast<double>(state.iterations()) * shape.frames;
  state.SetItemsProcessed(static_cast<int64_t>(frames));
  // kIsRate | kInvert gives seconds per unit; counting frames in units of 1e-9 makes it ns.
  state.counters["ns_per_frame"] =
      benchmark::Counter(frames * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["realtime_factor"] = benchmark::Counter(frames / kSampleRate, benchmark::Counter::kIsRate);
}

void HostPath(benchmark::State& state, KernelPath path, Shape shape) {
  AudioGraph* graph = InitializeGraph(0, "iSST", "", nullptr, nullptr, ZQDSPAPI_HOST_STANDALONE);
  CreateComponent(graph, 0, 0, 48000, 48000);
  const uint8_t on = 1;
  SetParameter(graph, 0, ZQ_IMMERSIVE_ENABLE, 0, &on, 1);
  const float limiter[3] = {-1.0f, 10.0f, 0.0f};
  SetParameter(graph, 0, ZQ_IMMERSIVE_LIMITER, 0, reinterpret_cast<const uint8_t*>(limiter), 12);
  TimeProcess(state, graph, path, shape);
  DisposeComponent(graph, 0, 0);
  FreeGraph(graph);
}

// The audio through the module the simulation transport hosts, set up as the host
// path: immersive chain enabled with the same limiter settings, meters off.
void SimulationPath(benchmark::State& state, KernelPath path) {
  using namespace intel_adsp::qnaudio;
  AudioGraph* graph = InitializeGraph(0, "iSST", "", nullptr, nullptr, ZQDSPAPI_HOST_STANDALONE);
  std::unique_ptr<IAudioDspCommEx> transport = CreateIsstTransport(
      nullptr, true, platform::Guid{}, platform::Guid{}, 0, std::make_unique<AudioDspCommLogger>(nullptr, 3));
  LimiterParams limiter{};
  SetupLimiter(limiter, 0.0005, 0.001, -1.0f, 10.0f, 0.0f, 48000.0);
  std::vector<int32_t> words = {(2 << 16) | zq::kParamImmersiveLimiter, kLimiterBlockWords};
  words.insert(words.end(), limiter.Words, limiter.Words + kLimiterBlockWords);
  words.insert(words.end(), {(1 << 16) | zq::kParamImmersiveEnable, 1, 1});
  transport->SetParameters(zq::kMultiParameterId, words.data(), static_cast<uint32_t>(words.size() * 4));
  const int32_t enable = 1;
  transport->SetParameters(zq::kParamIsEnabled, &enable, 4);
  graph->Board.transport = transport.get();
  graph->Simulation = 1;
  TimeProcess(state, graph, path, {480, 2});
  graph->Board.transport = nullptr;
  FreeGraph(graph);
}

std::string Named(const char* what, KernelPath path) { return std::string(what) + "/" + KernelPathName(path); }

// The sweep's rows: "Host/<channels>ch/<frames>/<path>".
std::string SweepName(Shape shape, KernelPath path) {
  return "Host/" + std::to_string(shape.channels) + "ch/" + std::to_string(shape.frames) + "/" + KernelPathName(path);
}

constexpr int32_t kSweepFrames[] = {1, 32, 128, 480, 1024};

}  // namespace
}  // namespace zq

int main(int argc, char** argv) {
  using namespace zq;
  KernelPath best = KernelPath::kPortable;
  for (KernelPath path : kAllKernelPaths) {
    if (!KernelPathAvailable(path)) continue;
    best = path;
    benchmark::RegisterBenchmark(Named("ProcessHost480", path).c_str(), HostPath, path, Shape{480, 2});
    benchmark::RegisterBenchmark(Named("ProcessSim480", path).c_str(), SimulationPath, path);
  }
  // The stereo sweep on every vector path (the AVX2 goals are checked on a processor
  // that also offers AVX-512), the 8-channel one on the best path.
  for (KernelPath path : kAllKernelPaths) {
    if (path == KernelPath::kPortable || !KernelPathAvailable(path)) continue;
    for (int32_t channels : {2, 8}) {
      if (channels == 8 && path != best) continue;
      for (int32_t frames : kSweepFrames) {
        const Shape shape{frames, channels};
        benchmark::RegisterBenchmark(SweepName(shape, path).c_str(), HostPath, path, shape);
      }
    }
  }
  const KernelPath chosen = ActiveKernelPath();
  bench::SummaryReporter reporter("ns_per_frame");
  if (!bench::RunAll(argc, argv, reporter)) return 1;
  UseKernelPath(chosen);
  const double host = reporter.Value(Named("ProcessHost480", best));
  std::printf("\nSummary (best path: %s)\n", KernelPathName(best));
  if (host > 0) std::printf("%-44s %8.1f   (goal: at most 70)\n", "host path, 480 frames, ns per stereo frame", host);
  bench::PrintRatio("host path, portable / fast", reporter.Value(Named("ProcessHost480", KernelPath::kPortable)), host,
                    "goal: at least 4");
  bench::PrintRatio("simulation path / host path", reporter.Value(Named("ProcessSim480", best)), host,
                    "goal: at most 1.2");
  const auto sweep = [&](int32_t frames, int32_t channels, KernelPath path) {
    return reporter.Value(SweepName({frames, channels}, path));
  };
  const double call1 = sweep(1, 2, best);
  if (call1 > 0) std::printf("%-44s %8.1f   (goal: at most 400)\n", "1-frame stereo call, ns", call1);
  bench::PrintRatio("32-frame / 480-frame stereo, per frame", sweep(32, 2, best), sweep(480, 2, best), "no goal");
  bench::PrintRatio("8 channels / stereo, 480 frames", sweep(480, 8, best), sweep(480, 2, best), "goal: at most 1.1");

  // The AVX2 path, which the processors most laptops have run.
  constexpr KernelPath kAvx2 = KernelPath::kAvx2, kAvx512 = KernelPath::kAvx512;
  if (KernelPathAvailable(kAvx2)) {
    std::printf("\nThe avx2 path\n");
    const double avx2Call1 = sweep(1, 2, kAvx2);
    if (avx2Call1 > 0) std::printf("%-44s %8.1f   (goal: at most 700)\n", "avx2 1-frame stereo call, ns", avx2Call1);
    bench::PrintRatio("avx2 128-frame / 480-frame stereo, per frame", sweep(128, 2, kAvx2), sweep(480, 2, kAvx2),
                      "goal: at most 1.1");
    if (KernelPathAvailable(kAvx512)) {
      bench::PrintRatio("avx2 / avx512, 480-frame stereo", sweep(480, 2, kAvx2), sweep(480, 2, kAvx512),
                        "goal: at most 1.3");
      bench::PrintRatio("avx2 / avx512, 1-frame stereo call", sweep(1, 2, kAvx2), sweep(1, 2, kAvx512), "no goal");
    } else {
      std::printf("%-44s %8s   (this processor has no AVX-512)\n", "avx2 / avx512, 480-frame stereo", "n/a");
    }
  }
  return 0;
}
