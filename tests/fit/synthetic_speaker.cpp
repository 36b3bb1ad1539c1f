/*
 * Makes a speaker curve from known filters by setting them in the default preset and measuring the
 * renderer's impulse responses. At each of 48 points per octave it starts from the wanted level
 * and adds the decibels of each band's response, found by a direct Fourier sum at 48 kHz.
 */
#include "synthetic_speaker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "response_set.h"

namespace zq::test {

bool MeasureSpeaker(render::ZelkavHost& host, const std::array<render::EqualiserBand, 6>& filters, double levelDb,
                    fit::Curve& speaker) {
  render::Preset preset;
  std::string error;
  EXPECT_TRUE(render::ParsePreset(render::kDefaultPresetText, preset, error)) << error;
  preset.equaliser = filters;
  std::vector<render::Response> responses;
  if (!render::MeasureResponses(host, preset, 16384, responses, error)) {
    ADD_FAILURE() << error;
    return false;
  }
  speaker = {fit::LogGrid(20, 20000, 48), {}};
  for (double f : speaker.hz) {
    double db = levelDb;
    for (const render::Response& r : responses) {
      // Keeps names of "eq" plus one character, so responses under other names stay out of the
      // curve.
      if (r.name.size() != 3 || r.name.rfind("eq", 0) != 0) continue;
      std::complex<double> sum = 0;
      const double w = 2 * M_PI * f / 48000;
      for (size_t n = 0; n < r.values.size(); ++n) sum += r.values[n] * std::polar(1.0, -w * static_cast<double>(n));
      db += 20 * std::log10(std::abs(sum));
    }
    speaker.db.push_back(db);
  }
  return true;
}

}  // namespace zq::test
