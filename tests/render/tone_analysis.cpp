#include "tone_analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace zq::test {
namespace {

// Amplitude of the sine at `f` in a Hann-windowed stretch (the window's gain undone).
double AmplitudeAt(const std::vector<double>& x, double f, double rate) {
  std::complex<double> sum = 0;
  double windowSum = 0;
  const double n = static_cast<double>(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (static_cast<double>(i) + 0.5) / n);
    sum += w * x[i] * std::polar(1.0, -2 * std::numbers::pi * f * static_cast<double>(i) / rate);
    windowSum += w;
  }
  return 2 * std::abs(sum) / windowSum;
}

}  // namespace

render::Audio SineAudio(int32_t rate, double frequencyHz, double amplitude, int64_t frames, int32_t channels) {
  std::vector<float> samples;
  for (int64_t i = 0; i < frames; ++i) {
    const double v = amplitude * std::sin(2 * std::numbers::pi * frequencyHz * static_cast<double>(i) / rate);
    for (int32_t c = 0; c < channels; ++c) samples.push_back(static_cast<float>(v));
  }
  return render::AudioFromFloats(samples, channels, rate);
}

Tone MeasureTone(const render::Audio& audio, int32_t channel, double expectedHz) {
  const int64_t frames = audio.frames();
  const int64_t first = std::max<int64_t>(0, frames / 2 - 4096);
  std::vector<double> x;
  double power = 0;
  for (int64_t i = first; i < std::min(frames, first + 8192); ++i) {
    x.push_back(audio.samples[static_cast<size_t>(i * audio.channels + channel)] / 2147483648.0);
    power += x.back() * x.back();
  }
  const double rate = audio.sampleRate;
  // A 1 Hz grid around the expected frequency, then golden-section refinement.
  double best = expectedHz, bestAmplitude = 0;
  for (double f = expectedHz - 20; f <= expectedHz + 20; f += 1) {
    const double a = AmplitudeAt(x, f, rate);
    if (a > bestAmplitude) best = f, bestAmplitude = a;
  }
  double lo = best - 1, hi = best + 1;
  const double g = (std::sqrt(5.0) - 1) / 2;
  for (int i = 0; i < 30; ++i) {
    const double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
    if (AmplitudeAt(x, a, rate) > AmplitudeAt(x, b, rate)) {
      hi = b;
    } else {
      lo = a;
    }
  }
  const double f = (lo + hi) / 2, amplitude = AmplitudeAt(x, f, rate);
  const double sinePower = amplitude * amplitude / 2 * static_cast<double>(x.size());
  return {f, 20 * std::log10(amplitude), power > 0 ? sinePower / power : 0};
}

}  // namespace zq::test
