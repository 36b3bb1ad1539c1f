// Cost of the effect kernels over one block (512 samples unless the row names its size),
// reported per sample, on every kernel path the processor offers; then the FIR's ratio
// to a float FIR of a DSP library and each vector path's speed-up over the portable
// kernels.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench_summary.h"
#include "effect/biquad.h"
#include "effect/biquad_design.h"
#include "effect/effect_kernels.h"
#include "effect/fir.h"
#include "effect/fir_tables.h"
#include "effect/limiter.h"

#ifdef ZQ_HAVE_LIQUID
#include <complex>  // liquid.h uses std::complex in C++
#include <liquid/liquid.h>
#endif

namespace zq {
namespace {

constexpr int32_t kBlock = 512;
constexpr int32_t kLanes = 8;

std::vector<int32_t> NoiseBlock(int32_t amplitude24, unsigned seed = 1) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int32_t> value(-amplitude24, amplitude24);
  std::vector<int32_t> block(kBlock);
  for (auto& w : block) w = static_cast<int32_t>(static_cast<uint32_t>(value(random)) << 8);
  return block;
}

// ns per sample of one stream (items: samples x streams).
void PerSample(benchmark::State& state, int32_t streams = 1, int32_t frames = kBlock) {
  const double samples = static_cast<double>(state.iterations()) * frames * streams;
  state.SetItemsProcessed(static_cast<int64_t>(samples));
  state.counters["ns_per_sample"] = benchmark::Counter(samples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One call of `frames` frames per iteration (a 1-frame call: ns per call).
void Fir128(benchmark::State& state, KernelPath path, int32_t frames) {
  const EffectKernels& k = KernelsOf(path);
  std::vector<int32_t> taps(kFirTableTaps), history(kFirTableTaps), work(kFirTableTaps + kBlock);
  FirCoeffs coeffs{};
  Fir fir{};
  BindFir(fir, coeffs, taps.data(), kFirTableTaps, history.data());
  LoadFirTaps(kFirTables[0], kFirTableTaps, coeffs);
  const auto input = NoiseBlock(0x1fffff);
  std::vector<int32_t> output(kBlock);
  for (auto _ : state) {
    k.processFir(fir, input.data(), output.data(), frames, work.data());
    benchmark::DoNotOptimize(output.data());
  }
  PerSample(state, 1, frames);
}

// `lanes` peaking sections side by side (one lane: a lone section, as ProcessBiquad),
// one call of `frames` frames per iteration.
void Biquads(benchmark::State& state, KernelPath path, int32_t lanes, int32_t frames) {
  const EffectKernels& k = KernelsOf(path);
  BiquadDesign design{{0, kBiquadPeaking, 1000, 1, 6}};
  DesignBiquad(design, 48000);
  std::vector<BiquadCoeffs> coeffs(lanes);
  std::vector<Biquad> biquads(lanes);
  std::vector<std::vector<int32_t>> inputs(lanes), outputs(lanes, std::vector<int32_t>(kBlock));
  std::vector<BiquadLane> lane(lanes);
  for (int32_t l = 0; l < lanes; ++l) {
    BindBiquad(biquads[l], coeffs[l]);
    ConvertBiquad(design, coeffs[l]);
    inputs[l] = NoiseBlock(0x1fffff, 1 + l);
    lane[l] = {&biquads[l], inputs[l].data(), outputs[l].data()};
  }
  for (auto _ : state) {
    k.processBiquads(lane.data(), lanes, frames);
    benchmark::DoNotOptimize(outputs[0].data());
  }
  PerSample(state, lanes, frames);
}

// The chain's two-stage shape (3 sections, then 5 fed by their sums, differences and
// cascades), one call of `frames` frames per iteration, per sample of a section.
void BiquadStages(benchmark::State& state, KernelPath path, int32_t frames) {
  const EffectKernels& k = KernelsOf(path);
  BiquadDesign design{{0, kBiquadPeaking, 1000, 1, 6}};
  DesignBiquad(design, 48000);
  constexpr int32_t kFirst = 3, kSecond = 5;
  std::vector<BiquadCoeffs> coeffs(kFirst + kSecond);
  std::vector<Biquad> biquads(kFirst + kSecond);
  std::vector<std::vector<int32_t>> buffers(kFirst + kSecond);
  for (int32_t l = 0; l < kFirst + kSecond; ++l) {
    BindBiquad(biquads[l], coeffs[l]);
    ConvertBiquad(design, coeffs[l]);
    buffers[l] = NoiseBlock(0x1fffff, 1 + l);
  }
  BiquadLane first[kFirst];
  for (int32_t l = 0; l < kFirst; ++l) first[l] = {&biquads[l], buffers[l].data(), buffers[l].data()};
  FedLane second[kSecond] = {{&biquads[3], 1, 2, false, buffers[3].data()},
                             {&biquads[4], 1, 2, true, buffers[4].data()},
                             {&biquads[5], 2, 1, true, buffers[5].data()},
                             {&biquads[6], 1, -1, false, buffers[1].data()},
                             {&biquads[7], 2, -1, false, buffers[2].data()}};
  for (auto _ : state) {
    k.processBiquadStages(first, kFirst, second, kSecond, frames);
    benchmark::DoNotOptimize(buffers[0].data());
  }
  PerSample(state, kFirst + kSecond, frames);
}

// Both limiter channels, reported per sample of one channel.
void LimiterPair(benchmark::State& state, KernelPath path) {
  const EffectKernels& k = KernelsOf(path);
  LimiterParams params{};
  SetupLimiter(params, 0.0005, 0.001, -6.0f, 6.0f, 0.0f, 48000);
  Limiter limiters[2]{};
  for (Limiter& l : limiters) {
    l.Params = &params;
    ResetLimiter(l);
  }
  const auto input = NoiseBlock(0x1fffff);
  std::vector<int32_t> left(kBlock), right(kBlock);
  for (auto _ : state) {
    left = input;  // in place: restart from the same samples (2 KB copies)
    right = input;
    k.processLimiterPair({&limiters[0], left.data()}, {&limiters[1], right.data()}, kBlock);
    benchmark::DoNotOptimize(left.data());
  }
  PerSample(state, 2);
}

#ifdef ZQ_HAVE_LIQUID
void LiquidFloatFir128(benchmark::State& state) {
  std::vector<float> taps(kFirTables[0], kFirTables[0] + kFirTableTaps);
  firfilt_rrrf filter = firfilt_rrrf_create(taps.data(), kFirTableTaps);
  std::mt19937 random(1);
  std::uniform_real_distribution<float> value(-0.25f, 0.25f);
  std::vector<float> input(kBlock), output(kBlock);
  for (auto& v : input) v = value(random);
  for (auto _ : state) {
    firfilt_rrrf_execute_block(filter, input.data(), kBlock, output.data());
    benchmark::DoNotOptimize(output.data());
  }
  firfilt_rrrf_destroy(filter);
  PerSample(state);
}
#endif

std::string Named(const char* kernel, KernelPath path) { return std::string(kernel) + "/" + KernelPathName(path); }

void Register() {
  for (KernelPath path : kAllKernelPaths) {
    if (!KernelPathAvailable(path)) continue;
    benchmark::RegisterBenchmark(Named("Fir128", path).c_str(), Fir128, path, kBlock);
    benchmark::RegisterBenchmark(Named("Biquad1", path).c_str(), Biquads, path, 1, kBlock);
    benchmark::RegisterBenchmark(Named("Biquad8Lanes", path).c_str(), Biquads, path, kLanes, kBlock);
    // The short-call paths: one frame per call, ns per call (per section for the lanes).
    benchmark::RegisterBenchmark(Named("Fir128Call1", path).c_str(), Fir128, path, 1);
    // A 128-frame call, ns per sample: against the 512-frame figure, what a call costs
    // beyond its samples.
    benchmark::RegisterBenchmark(Named("Fir128Call128", path).c_str(), Fir128, path, 128);
    benchmark::RegisterBenchmark(Named("Biquad8LanesCall1", path).c_str(), Biquads, path, kLanes, 1);
    // The final pair of the chain (two lanes alone) and the two-stage shape at the
    // chain's block sizes: per-call costs show in the 128-frame rows.
    benchmark::RegisterBenchmark(Named("Biquad2Lanes480", path).c_str(), Biquads, path, 2, 480);
    benchmark::RegisterBenchmark(Named("BiquadStages480", path).c_str(), BiquadStages, path, 480);
    benchmark::RegisterBenchmark(Named("BiquadStages128", path).c_str(), BiquadStages, path, 128);
    benchmark::RegisterBenchmark(Named("LimiterPair", path).c_str(), LimiterPair, path);
  }
#ifdef ZQ_HAVE_LIQUID
  benchmark::RegisterBenchmark("LiquidFloatFir128", LiquidFloatFir128);
#endif
}

KernelPath BestPath() {
  KernelPath best = KernelPath::kPortable;
  for (KernelPath path : kAllKernelPaths) {
    if (KernelPathAvailable(path)) best = path;
  }
  return best;
}

}  // namespace
}  // namespace zq

int main(int argc, char** argv) {
  using namespace zq;
  Register();
  bench::SummaryReporter reporter("ns_per_sample");
  if (!bench::RunAll(argc, argv, reporter)) return 1;
  const KernelPath best = BestPath();
  std::printf("\nSummary (best path: %s)\n", KernelPathName(best));
  bench::PrintRatio("FIR 128 taps, ours / liquid-dsp float FIR", reporter.Value(Named("Fir128", best)),
                    reporter.Value("LiquidFloatFir128"), "goal: at most 0.15");
  for (const char* kernel : {"Fir128", "Biquad1", "Biquad8Lanes", "LimiterPair"}) {
    const std::string what = std::string(kernel) + ", portable / " + KernelPathName(best);
    bench::PrintRatio(what.c_str(), reporter.Value(Named(kernel, KernelPath::kPortable)),
                      reporter.Value(Named(kernel, best)), "speed-up");
  }
  return 0;
}
