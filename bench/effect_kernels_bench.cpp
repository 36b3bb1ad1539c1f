// Cost of the effect kernels over one 512-sample block, reported per sample.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "effect/biquad.h"
#include "effect/biquad_design.h"
#include "effect/fir.h"
#include "effect/fir_tables.h"
#include "effect/limiter.h"

#ifdef ZQ_HAVE_LIQUID
#include <complex>  // liquid.h uses std::complex in C++
#include <liquid/liquid.h>
#endif

namespace {

constexpr int32_t kBlock = 512;

std::vector<int32_t> NoiseBlock(int32_t amplitude24) {
  std::mt19937 random(1);
  std::uniform_int_distribution<int32_t> value(-amplitude24, amplitude24);
  std::vector<int32_t> block(kBlock);
  for (auto& w : block) w = static_cast<int32_t>(static_cast<uint32_t>(value(random)) << 8);
  return block;
}

void PerSample(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kBlock);
  state.counters["ns_per_sample"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kBlock),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ProcessBiquad(benchmark::State& state) {
  zq::BiquadDesign design{{0, zq::kBiquadPeaking, 1000, 1, 6}};
  zq::DesignBiquad(design, 48000);
  zq::BiquadCoeffs coeffs{};
  zq::Biquad biquad{};
  zq::BindBiquad(biquad, coeffs);
  zq::ConvertBiquad(design, coeffs);
  const auto input = NoiseBlock(0x1fffff);
  std::vector<int32_t> output(kBlock);
  for (auto _ : state) {
    zq::ProcessBiquad(biquad, input.data(), output.data(), kBlock);
    benchmark::DoNotOptimize(output.data());
  }
  PerSample(state);
}
BENCHMARK(BM_ProcessBiquad);

void BM_ProcessFir128(benchmark::State& state) {
  std::vector<int32_t> taps(zq::kFirTableTaps), history(zq::kFirTableTaps), work(zq::kFirTableTaps + kBlock);
  zq::FirCoeffs coeffs{};
  zq::Fir fir{};
  zq::BindFir(fir, coeffs, taps.data(), zq::kFirTableTaps, history.data());
  zq::LoadFirTaps(zq::kFirTables[0], zq::kFirTableTaps, coeffs);
  const auto input = NoiseBlock(0x1fffff);
  std::vector<int32_t> output(kBlock);
  for (auto _ : state) {
    zq::ProcessFir(fir, input.data(), output.data(), kBlock, work.data());
    benchmark::DoNotOptimize(output.data());
  }
  PerSample(state);
}
BENCHMARK(BM_ProcessFir128);

void BM_ProcessLimiter(benchmark::State& state) {
  zq::LimiterParams params{};
  zq::SetupLimiter(params, 0.0005, 0.001, -6.0f, 6.0f, 0.0f, 48000);
  zq::Limiter limiter{};
  limiter.Params = &params;
  zq::ResetLimiter(limiter);
  const auto input = NoiseBlock(0x1fffff);
  std::vector<int32_t> buffer(kBlock);
  for (auto _ : state) {
    buffer = input;  // in place: restart from the same samples (a 2 KB copy)
    zq::ProcessLimiter(limiter, buffer.data(), kBlock);
    benchmark::DoNotOptimize(buffer.data());
  }
  PerSample(state);
}
BENCHMARK(BM_ProcessLimiter);

#ifdef ZQ_HAVE_LIQUID
void BM_LiquidFloatFir128(benchmark::State& state) {
  std::vector<float> taps(zq::kFirTables[0], zq::kFirTables[0] + zq::kFirTableTaps);
  firfilt_rrrf filter = firfilt_rrrf_create(taps.data(), zq::kFirTableTaps);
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
BENCHMARK(BM_LiquidFloatFir128);
#endif

}  // namespace
