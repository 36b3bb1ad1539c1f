/*
 * Measures a preset's magnitude response by rendering two impulses of opposite sign and
 * transforming half their difference. The constructor allocates the FFTW buffers and plans over
 * them once; each Measure refills the time buffer, executes that plan and converts the bins to dB.
 * The buffers belong to the object and are overwritten by each call, so one object serves one
 * measurement at a time.
 */
#include "chain_response.h"

#include <fftw3.h>

#include <cmath>

#include "render_job.h"
#include "response_set.h"
#include "wav_io.h"

namespace zq::fit {
namespace {

constexpr int32_t kSettleFrames = 4800;  // 100 ms: the limiter's gain rises from 0 after set-up

}  // namespace

ChainResponse::ChainResponse(render::ZelkavHost& host, ChainInput input, int32_t length)
    : host_(host), input_(input), length_(length) {
  time_ = fftw_alloc_real(static_cast<size_t>(length));
  auto* frequency = fftw_alloc_complex(static_cast<size_t>(length / 2 + 1));
  frequency_ = frequency;
  plan_ = fftw_plan_dft_r2c_1d(length, time_, frequency, FFTW_ESTIMATE);
}

ChainResponse::~ChainResponse() {
  fftw_destroy_plan(static_cast<fftw_plan>(plan_));
  fftw_free(time_);
  fftw_free(frequency_);
}

bool ChainResponse::Measure(const render::Preset& preset, Spectrum& spectrum, std::string& error) {
  render::Preset bench = preset;
  bench.limiter = {0, 1, 0};  // ratio 1: the limiter never acts
  const size_t start = 2 * static_cast<size_t>(kSettleFrames);
  // The impulse as the integer sample the chain receives, so that dividing by it makes a chain
  // that passes it unchanged read 0 dB.
  const double input = render::AudioFromFloats({static_cast<float>(render::kImpulseAmplitude)}, 1, 48000).samples[0];
  std::vector<float> samples(start + 2 * static_cast<size_t>(length_), 0.0f);
  std::vector<int32_t> rendered[2];
  for (int sign = 0; sign < 2; ++sign) {
    const auto amplitude = static_cast<float>((sign == 0 ? 1 : -1) * render::kImpulseAmplitude);
    samples[start] = amplitude;
    samples[start + 1] = input_ == ChainInput::Centre ? amplitude : 0.0f;
    render::RenderResult result;
    if (!render::Render(host_, bench, render::AudioFromFloats(samples, 2, 48000), result, error)) return false;
    ++renders_;
    rendered[sign].resize(static_cast<size_t>(length_));
    // The output is interleaved stereo: stepping by 2 from an even index keeps the left channel.
    for (int32_t i = 0; i < length_; ++i) rendered[sign][i] = result.output.samples[start + 2 * static_cast<size_t>(i)];
  }
  // The biquads truncate their output: a single response settles a few words below 0,
  // the same for either sign; half the difference leaves that out.
  for (int32_t i = 0; i < length_; ++i) {
    // With input 1000 and a bias of -3, 997 and -1003 give 2000 / 2000 = 1.
    time_[i] = (static_cast<double>(rendered[0][i]) - static_cast<double>(rendered[1][i])) / (2 * input);
  }
  fftw_execute(static_cast<fftw_plan>(plan_));
  const auto* bins = static_cast<const fftw_complex*>(frequency_);
  spectrum.binHz = 48000.0 / length_;
  spectrum.db.resize(static_cast<size_t>(length_ / 2 + 1));
  for (int32_t k = 0; k <= length_ / 2; ++k) {
    const double power = bins[k][0] * bins[k][0] + bins[k][1] * bins[k][1];
    // The added term keeps an empty bin at -300 dB instead of minus infinity.
    spectrum.db[k] = 10 * std::log10(power + 1e-30);
  }
  return true;
}

}  // namespace zq::fit
