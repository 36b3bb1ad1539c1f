// The measured responses that the plots draw: a single peaking band reads its gain at
// its centre frequency (the fixed-point coefficients are what is measured), designs
// read as their coefficient words down to 20 Hz, flat designs read flat, and the
// chain's routing is what the names say.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <numbers>

#include "effect/biquad.h"
#include "effect/biquad_design.h"
#include "effect/biquad_tables.h"
#include "response_set.h"

namespace zq::test {
namespace {

using render::Response;

double GainDbAt(const std::vector<double>& h, double frequencyHz) {
  std::complex<double> sum = 0;
  for (size_t n = 0; n < h.size(); ++n) {
    sum += h[n] * std::polar(1.0, -2 * std::numbers::pi * frequencyHz * static_cast<double>(n) / 48000.0);
  }
  return 20 * std::log10(std::abs(sum));
}

// The float response of a coefficient reading b0 b1 b2 a1 a2.
double DesignGainDb(const BiquadDesign& d, double frequencyHz) {
  const std::complex<double> z1 = std::polar(1.0, -2 * std::numbers::pi * frequencyHz / 48000.0);
  const double v[5] = {d.Values[0], d.Values[1], d.Values[2], d.Values[3], d.Values[4]};
  const auto h = (v[0] + v[1] * z1 + v[2] * z1 * z1) / (1.0 + v[3] * z1 + v[4] * z1 * z1);
  return 20 * std::log10(std::abs(h));
}

// The response of a coefficient reading as the DSP runs it: converted to the 24-bit
// coefficient words and read back from them.
double WordsGainDb(const BiquadDesign& coefficients, double frequencyHz) {
  BiquadCoeffs c{};
  ConvertBiquad(coefficients, c);
  const auto word = [](int32_t w, float scale) {
    return static_cast<float>(static_cast<double>(w >> 8) / 8388608.0 * scale);
  };
  const BiquadDesign read{{word(c.Words[0], c.ScaleB), word(c.Words[3], c.ScaleB), word(c.Words[2], c.ScaleB),
                           -word(c.Words[5], c.ScaleA), -word(c.Words[4], c.ScaleA)}};
  return DesignGainDb(read, frequencyHz);
}

double LargestDifference(const std::vector<double>& a, const std::vector<double>& b) {
  double largest = 0;
  for (size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
  return largest;
}

std::map<std::string, std::vector<double>> Measure(const std::string& presetText, int32_t length = 8192) {
  render::Preset preset;
  std::string error;
  EXPECT_TRUE(render::ParsePreset(render::kDefaultPresetText, preset, error));
  EXPECT_TRUE(render::ParsePreset(presetText, preset, error)) << error;
  render::ZelkavHost host;  // Zelkav64, found beside the test program
  EXPECT_EQ(host.error(), "");
  std::vector<Response> responses;
  EXPECT_TRUE(render::MeasureResponses(host, preset, length, responses, error)) << error;
  std::map<std::string, std::vector<double>> byName;
  for (auto& r : responses) byName[r.name] = std::move(r.values);
  return byName;
}

TEST(ResponseTest, ASinglePeakingBandPeaksAtItsGainAtItsCentreFrequency) {
  struct Band {
    double frequencyHz, q, gainDb;
  };
  for (const Band b : {Band{1000, 2, 6}, Band{120, 1, 9}, Band{6000, 4, -8}}) {
    // Only the direct path, every other band flat, the limiter transparent.
    char text[256];
    std::snprintf(text, sizeof text,
                  "spatial_gains = 1 1 0 0 0 0 0 0 0 1 1\nlimiter = 0 1 0\noutput_gain_db = 0\n"
                  "eq1 = flat 0 0 0\neq2 = flat 0 0 0\neq3 = flat 0 0 0\neq4 = flat 0 0 0\n"
                  "eq5 = peaking %g %g %g\neq6 = flat 0 0 0\n",
                  b.frequencyHz, b.q, b.gainDb);
    const auto r = Measure(text);
    const auto& chain = r.at("6ch_FL_to_L");
    EXPECT_NEAR(GainDbAt(chain, b.frequencyHz), b.gainDb, 0.1) << b.frequencyHz;
    // The band alone, as the equaliser plot measures it, reads the same.
    EXPECT_NEAR(GainDbAt(r.at("eq5"), b.frequencyHz), b.gainDb, 0.1) << b.frequencyHz;
    // Away from the band the chain is flat (a decade off, within 0.3 dB).
    EXPECT_NEAR(GainDbAt(chain, b.frequencyHz < 2000 ? b.frequencyHz * 10 : b.frequencyHz / 10), 0.0, 0.3);
    // The other outputs get nothing of the direct left path.
    EXPECT_LT(GainDbAt(r.at("6ch_FL_to_R"), b.frequencyHz), -100);
  }
}

TEST(ResponseTest, AHighPassMeasuresAsItsCoefficientWordsDownTo20Hz) {
  // 60 to 70 dB down at 20 to 30 Hz, where a response that settles a few words off 0
  // (the biquads truncate their output) reads up to 13 dB wrong.
  const auto r = Measure("eq1 = highpass 1000 0.7 0\n", 16384);  // long after it has decayed
  BiquadDesign design{{0, kBiquadHighPass, 1000, 0.7f, 0}};
  DesignBiquad(design, 48000);
  for (double hz : {20.0, 23.0, 26.0, 30.0}) {
    // A few hundred words at these frequencies: their truncation shows as a few tenths of a dB.
    EXPECT_NEAR(GainDbAt(r.at("eq1"), hz), WordsGainDb(design, hz), 0.5) << hz << " Hz";
  }
}

TEST(ResponseTest, TheRoutingIsolatesWhatTheNamesSay) {
  const auto r = Measure("");
  // Flat designs measure flat. The fixed sections measure as their table coefficients'
  // 24-bit words say (the upmix high-pass, rounded to five digits, passes DC at about -8 dB).
  EXPECT_NEAR(GainDbAt(r.at("eq4"), 1000), 0.0, 0.01);
  const struct {
    const char* name;
    int design;
    double frequencyHz, toleranceDb;
  } points[] = {{"highpass80_upmix", 1, 5, 0.3},   {"highpass80_upmix", 1, 80, 0.1},
                {"highpass80_upmix", 1, 1000, 0.02}, {"lowpass80_bass", 3, 20, 0.02},
                {"lowpass80_bass", 3, 80, 0.1},      {"lowpass80_bass", 3, 320, 0.1}};
  for (const auto& p : points) {
    EXPECT_NEAR(GainDbAt(r.at(p.name), p.frequencyHz), WordsGainDb(kFixedBiquadDesigns[p.design], p.frequencyHz),
                p.toleranceDb)
        << p.name << " " << p.frequencyHz;
  }
  EXPECT_NEAR(GainDbAt(r.at("highpass80_upmix"), 5), -8.0, 0.5);
  // The centre pair uses one table twice; the LFE channel is silenced by the chain.
  EXPECT_EQ(r.at("fir2_path"), r.at("fir3_path"));
  for (double v : r.at("6ch_LFE_to_L")) ASSERT_EQ(v, 0.0);
  // Left and right are mirror images through the whole chain (up to the rounding of
  // negative against positive words).
  EXPECT_LT(LargestDifference(r.at("stereo_L_to_L"), r.at("stereo_R_to_R")), 1e-5);
  EXPECT_LT(LargestDifference(r.at("6ch_SL_to_R"), r.at("6ch_SR_to_L")), 1e-5);
  EXPECT_GT(LargestDifference(r.at("6ch_SL_to_R"), r.at("6ch_SL_to_L")), 0.01);
}

}  // namespace
}  // namespace zq::test
