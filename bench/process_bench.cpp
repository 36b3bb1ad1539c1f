// The whole ZQDSPAPI_Process for one 480-frame (10 ms) stereo block with the immersive
// chain enabled: gains, component 0 (upmix, 24 biquads, 6 FIRs of 128 taps, delay,
// limiter) and the final stage. Reported per frame and as a realtime factor.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "dspapi/audio_graph.h"
#include "dspapi/components.h"
#include "dspapi/parameters.h"
#include "dspapi/process.h"

namespace zq {
namespace {

constexpr int32_t kFrames = 480;
constexpr double kBlockSeconds = kFrames / 48000.0;

void BM_ProcessImmersiveStereo480(benchmark::State& state) {
  AudioGraph* graph = InitializeGraph(0, "iSST", "", nullptr, nullptr, 2);
  CreateComponent(graph, 0, 0, 48000, 48000);
  const uint8_t on = 1;
  SetParameter(graph, 0, -6, 0, &on, 1);
  const float limiter[3] = {-1.0f, 10.0f, 0.0f};
  SetParameter(graph, 0, 6, 0, reinterpret_cast<const uint8_t*>(limiter), 12);

  std::vector<int32_t> left(kFrames), right(kFrames);
  uint32_t x = 1;
  auto refill = [&] {
    for (int32_t i = 0; i < kFrames; ++i) {
      x = x * 1664525u + 1013904223u;
      left[i] = (static_cast<int32_t>(x) >> 3) & ~0xff;
      right[i] = (static_cast<int32_t>(x * 3u) >> 3) & ~0xff;
    }
  };
  int32_t* channels[2] = {left.data(), right.data()};
  BufferList buffers{channels};
  StreamFormat format{2, 3, kFrames, 48000, {}, {}};
  for (auto _ : state) {
    state.PauseTiming();
    refill();
    state.ResumeTiming();
    ProcessGraph(graph, &buffers, &format, &format);
    benchmark::DoNotOptimize(left.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  // kIsRate | kInvert gives seconds per unit; counting frames in units of 1e-9 makes it ns.
  state.counters["ns_per_frame"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kFrames * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // Seconds of audio per second of CPU.
  state.counters["realtime_factor"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBlockSeconds, benchmark::Counter::kIsRate);
  DisposeComponent(graph, 0, 0);
  FreeGraph(graph);
}
BENCHMARK(BM_ProcessImmersiveStereo480);

}  // namespace
}  // namespace zq
