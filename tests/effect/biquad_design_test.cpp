/*
 * Checks that DesignBiquad turns a record of five floats, {0, type, corner frequency, Q, gain in
 * dB}, in place into {b0, b1, b2, a1, a2}, with a0 taken as 1. The parameterised test designs a
 * record, evaluates it with Digital and compares level and phase with Analog, which reaches the
 * same filter without any coefficients. The other tests pin what a response within tolerance would
 * not show: exact float relations between coefficients, and which records must come back
 * unchanged.
 */
#include "effect/biquad_design.h"

#include <gtest/gtest.h>

#include <ostream>

#include <bit>
#include <cmath>
#include <complex>

namespace zq {
namespace {

using Complex = std::complex<double>;
constexpr double kFs = 48000.0;
constexpr double kPi = 3.141592653589793;

// Response of the designed coefficients at frequency f: direct evaluation of H(z).
Complex Digital(const BiquadDesign& c, double f) {
  const Complex z1 = std::polar(1.0, -2 * kPi * f / kFs);
  const auto& v = c.Values;
  return (double{v[0]} + double{v[1]} * z1 + double{v[2]} * z1 * z1) /
         (1.0 + double{v[3]} * z1 + double{v[4]} * z1 * z1);
}

// The same filter from its analog prototype (normalised to the corner at s = j), mapped
// by the pre-warped bilinear transform: s = j tan(pi f / fs) / tan(pi f0 / fs).
Complex Analog(int type, double f0, double q, double gainDb, double f) {
  // At f = f0 this is exactly j. The tangent grows without bound towards 24000 Hz, half the
  // sampling rate, so f has to stay below that.
  const Complex s(0.0, std::tan(kPi * f / kFs) / std::tan(kPi * f0 / kFs));
  // Only the magnitude; the sign picks a fraction or its reciprocal below, so a cut is the exact
  // inverse of the boost. For 6 dB v is about 1.995, and at s = j the peaking form gives (jv/q) /
  // (j/q) = v.
  const double v = std::pow(10.0, std::fabs(gainDb) / 20.0);
  const bool boost = gainDb >= 0;
  const Complex plain = s * s + s / q + 1.0;
  const Complex lifted = s * s + s * v / q + 1.0;
  const Complex flat = s * s + std::sqrt(2.0) * s + 1.0;
  switch (type) {
    case kBiquadPeaking: return boost ? lifted / plain : plain / lifted;
    case kBiquadLowPass: return 1.0 / plain;
    case kBiquadHighPass: return s * s / plain;
    case kBiquadLowShelf: {
      // Over flat this is v at s = 0 and tends to 1 for large s; the high shelf is the mirror
      // image. Neither depends on q.
      const Complex shelf = s * s + std::sqrt(2 * v) * s + v;
      return boost ? shelf / flat : flat / shelf;
    }
    case kBiquadHighShelf: {
      const Complex shelf = v * s * s + std::sqrt(2 * v) * s + 1.0;
      return boost ? shelf / flat : flat / shelf;
    }
  }
  return 0.0;
}

double Db(Complex h) { return 20 * std::log10(std::abs(h)); }

struct ResponseCase {
  int type;
  float f0, q, gainDb;
};
void PrintTo(const ResponseCase& c, std::ostream* os) {
  *os << "type " << c.type << " " << c.f0 << " Hz Q " << c.q << " " << c.gainDb << " dB";
}

class DesignResponseTest : public ::testing::TestWithParam<ResponseCase> {};

TEST_P(DesignResponseTest, MatchesTheAnalogPrototype) {
  const ResponseCase& c = GetParam();
  // The leading 0 marks a design still to be done. The call overwrites all five floats, so the
  // expected values come from c, not from record.
  BiquadDesign record{{0.0f, static_cast<float>(c.type), c.f0, c.q, c.gainDb}};
  DesignBiquad(record, kFs);
  for (double f : {20.0, 100.0, 500.0, 1000.0, 3000.0, 8000.0, 15000.0, 22000.0}) {
    const Complex expected = Analog(c.type, c.f0, c.q, c.gainDb, f);
    const Complex actual = Digital(record, f);
    // Float coefficients: a few 1e-4 dB away from the double-precision ideal, more
    // only deep in a stop band.
    const double tolerance = Db(expected) < -60 ? 0.5 : 0.01;
    EXPECT_NEAR(Db(actual), Db(expected), tolerance) << "type " << c.type << " at " << f << " Hz";
    // The 1000 Hz low-pass at 22000 Hz, for instance, is near -83 dB, where rounded coefficients
    // no longer fix the phase well enough to compare.
    if (Db(expected) > -60) {
      // The argument of the quotient is the phase difference already wrapped; subtracting two
      // arguments could be a full turn off near pi.
      EXPECT_NEAR(std::arg(actual / expected), 0.0, 1e-3) << "phase at " << f << " Hz";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Types, DesignResponseTest,
    ::testing::Values(ResponseCase{kBiquadPeaking, 1000, 1, 6}, ResponseCase{kBiquadPeaking, 1000, 1, -6},
                      ResponseCase{kBiquadPeaking, 200, 4, 12}, ResponseCase{kBiquadPeaking, 8000, 0.5f, -15},
                      ResponseCase{kBiquadPeaking, 3000, 2, 0}, ResponseCase{kBiquadLowPass, 1000, 0.7071f, 0},
                      ResponseCase{kBiquadLowPass, 5000, 2, 0}, ResponseCase{kBiquadHighPass, 1000, 0.7071f, 0},
                      ResponseCase{kBiquadHighPass, 150, 0.5f, 0}, ResponseCase{kBiquadLowShelf, 300, 1, 6},
                      ResponseCase{kBiquadLowShelf, 300, 1, -9}, ResponseCase{kBiquadHighShelf, 1000, 1, -3},
                      ResponseCase{kBiquadHighShelf, 4000, 3, 10}));

TEST(DesignBiquadTest, KeepsTheFloatPrecisionDetails) {
  BiquadDesign lowPass{{0, kBiquadLowPass, 1234.5f, 0.9f, 0}};
  DesignBiquad(lowPass, kFs);
  EXPECT_EQ(lowPass.Values[1], lowPass.Values[0] + lowPass.Values[0]);
  EXPECT_EQ(lowPass.Values[2], lowPass.Values[0]);

  BiquadDesign highPass{{0, kBiquadHighPass, 1234.5f, 0.9f, 0}};
  DesignBiquad(highPass, kFs);
  EXPECT_EQ(highPass.Values[1], highPass.Values[0] * -2.0f);
  EXPECT_EQ(highPass.Values[2], highPass.Values[0]);

  // Under the bilinear transform the z^-1 term of s^2 + c s + 1 does not contain c, so numerator
  // and denominator share it, for boost and cut alike.
  for (float gain : {5.0f, -5.0f}) {
    BiquadDesign peaking{{0, kBiquadPeaking, 777, 1.3f, gain}};
    DesignBiquad(peaking, kFs);
    EXPECT_EQ(std::bit_cast<uint32_t>(peaking.Values[3]), std::bit_cast<uint32_t>(peaking.Values[1]));
  }
}

TEST(DesignBiquadTest, ZeroGainOfEitherSignIsFlat) {
  for (int type : {kBiquadPeaking, kBiquadLowShelf, kBiquadHighShelf}) {
    for (float gain : {0.0f, -0.0f}) {
      BiquadDesign record{{0, static_cast<float>(type), 900, 1, gain}};
      DesignBiquad(record, kFs);
      for (double f : {50.0, 900.0, 12000.0}) EXPECT_NEAR(Db(Digital(record, f)), 0.0, 1e-4) << type;
    }
  }
}

TEST(DesignBiquadTest, LeavesRecordsItDoesNotDesign) {
  const BiquadDesign untouched[] = {
      {{0.5f, 2, 1000, 1, 0}},                                      // holds coefficients already
      {{std::nanf(""), 2, 1000, 1, 0}},                             // NaN marker: not a design
      {{0, 6, 1000, 1, 0}},  {{0, 98.9f, 1000, 1, 0}},              // types 6..98
      {{0, 0.99f, 1000, 1, 0}}, {{0, 100, 1000, 1, 0}},             // outside 1..99
      {{0, -5, 1000, 1, 0}}, {{0, std::nanf(""), 1000, 1, 0}}, {{0, 1e30f, 1000, 1, 0}},
  };
  for (const BiquadDesign& before : untouched) {
    BiquadDesign record = before;
    DesignBiquad(record, kFs);
    for (int i = 0; i < 5; ++i) {
      // Compared as bits because a NaN is unequal even to itself.
      EXPECT_EQ(std::bit_cast<uint32_t>(record.Values[i]), std::bit_cast<uint32_t>(before.Values[i]))
          << "type " << before.Values[1] << " float " << i;
    }
  }
}

TEST(DesignBiquadTest, PassThroughAndDegenerateLowPass) {
  // The fraction of the type is dropped: 99.5 counts as 99, the pass-through, while 98.9 above
  // counts as 98 and is left alone.
  BiquadDesign pass{{0, 99.5f, 123, 4, 5}};
  DesignBiquad(pass, kFs);
  EXPECT_EQ(pass.Values[0], 1.0f);
  for (int i = 1; i < 5; ++i) EXPECT_EQ(pass.Values[i], 0.0f);

  // A corner at 0 Hz makes the warped frequency tan(0) = 0, and the whole numerator vanishes with
  // it.
  BiquadDesign zeroFrequency{{0, kBiquadLowPass, 0, 0.7f, 0}};
  DesignBiquad(zeroFrequency, kFs);
  EXPECT_EQ(zeroFrequency.Values[0], 0.0f);
  EXPECT_EQ(zeroFrequency.Values[1], 0.0f);
  EXPECT_EQ(zeroFrequency.Values[2], 0.0f);

  // A designed record is not designed again (a second init sees coefficients).
  BiquadDesign twice{{0, kBiquadPeaking, 1000, 1, 6}};
  DesignBiquad(twice, kFs);
  const BiquadDesign once = twice;
  DesignBiquad(twice, kFs);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(twice.Values[i], once.Values[i]);
}

}  // namespace
}  // namespace zq
