#include "demo_signal.h"

#include <cmath>
#include <numbers>

namespace zq::render {

std::vector<float> DemoSignal(double seconds, int32_t sampleRate) {
  const int64_t frames = static_cast<int64_t>(seconds * sampleRate);
  std::vector<float> out(static_cast<size_t>(2 * frames));
  constexpr double kTwoPi = 2.0 * std::numbers::pi;
  const double chord[4] = {220.0, 261.63, 329.63, 440.0};
  const double beat = 0.5;  // seconds
  uint32_t noise = 12345;
  for (int64_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / sampleRate;
    // Chord, swelling over each two-beat bar; slightly wider on the right.
    const double bar = std::fmod(t, 2 * beat) / (2 * beat);
    const double swell = 0.5 - 0.4 * std::cos(kTwoPi * bar);
    double left = 0, right = 0;
    for (int k = 0; k < 4; ++k) {
      left += std::sin(kTwoPi * chord[k] * t) * (k % 2 ? 0.8 : 1.0);
      right += std::sin(kTwoPi * chord[k] * 1.002 * t) * (k % 2 ? 1.0 : 0.8);
    }
    left *= 0.06 * swell;
    right *= 0.06 * swell;
    // Drum pulse: a falling sine with a short noise click, in the centre.
    const double sinceBeat = std::fmod(t, beat);
    const double drumPhase = kTwoPi * (50.0 * sinceBeat + 70.0 * 0.03 * (1 - std::exp(-sinceBeat / 0.03)));
    noise = noise * 1664525u + 1013904223u;
    const double click = (static_cast<int32_t>(noise) / 2147483648.0) * std::exp(-sinceBeat / 0.004);
    const double drum = 0.35 * std::sin(drumPhase) * std::exp(-sinceBeat / 0.12) + 0.1 * click;
    // Sweep: logarithmic 300 Hz .. 3 kHz over the whole signal, panned left to right.
    const double ratio = 10.0;
    const double duration = seconds > 0 ? seconds : 1.0;
    const double phase = kTwoPi * 300.0 * duration / std::log(ratio) * (std::pow(ratio, t / duration) - 1.0);
    const double pan = t / duration;
    const double sweep = 0.15 * std::sin(phase);
    left += drum + sweep * std::cos(pan * std::numbers::pi / 2);
    right += drum + sweep * std::sin(pan * std::numbers::pi / 2);
    out[static_cast<size_t>(2 * i)] = static_cast<float>(left);
    out[static_cast<size_t>(2 * i + 1)] = static_cast<float>(right);
  }
  return out;
}

}  // namespace zq::render
