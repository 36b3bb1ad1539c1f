// Measurement files as measurement programs write them, the refusals at their line, the
// smoothing and the targets.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "measurement.h"
#include "support/test_environment.h"

namespace zq::fit {
namespace {

// The values compare exactly because 70.5, 80.25 and 75 have exact binary forms. The phase column
// is read past in every format and never reaches the curve.
TEST(MeasurementTest, EachFormatReadsTheSameCurve) {
  struct Case {
    const char* name;
    const char* text;
  };
  // The texts mix in what exports contain: a CRLF line end, a byte order mark, tabs, blank lines
  // and exponents. A comma separates columns in the plain CSV but is the decimal sign where
  // semicolons separate them.
  const Case cases[] = {
      {"text export", "* Measurement data measured by a program\n* Source: speaker L\n*\n* Freq(Hz) SPL(dB) Phase(degrees)\n"
                      "20.000 70.5 -12.0\n1000 80.25 3.5\r\n20000 75 179.9\n"},
      {"FRD", "# laptop left\n20 70.5 -12\n1000\t80.25\t3.5\n\n20000 75 179.9\n"},
      {"CSV", "\xEF\xBB\xBF\"Frequency (Hz)\",\"SPL (dB)\",\"Phase (deg)\"\n20,70.5,-12\n1000,80.25,3.5\n20000,75,179.9\n"},
      {"CSV, columns in another order", "phase;magnitude_db;freq\n-12;70.5;20\n3.5;80.25;1000\n179.9;75;20000\n"},
      {"two columns", "20 70.5\n1e3 80.25\n2e4 75\n"},
      {"CSV with decimal commas", "Freq;SPL;Phase\n20;70,5;-12\n1000;80,25;3,5\n20000;75;179,9\n"},
  };
  for (const Case& c : cases) {
    Curve curve;
    std::string error;
    ASSERT_TRUE(ParseCurve(c.text, curve, error)) << c.name << ": " << error;
    EXPECT_EQ(curve.hz, (std::vector<double>{20, 1000, 20000})) << c.name;
    EXPECT_EQ(curve.db, (std::vector<double>{70.5, 80.25, 75})) << c.name;
  }
}

TEST(MeasurementTest, AFileThatCannotBeReadIsRefusedAtItsLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  for (const Case& c : {
           Case{"* header\n20 70 0\n1000 eighty 0\n", "line 3: \"eighty\" is not a number"},
           Case{"20 70 0\n1000 80 0\n500 75 0\n", "line 3: frequency 500 Hz does not rise"},
           Case{"20 70\n0 70\n", "line 2: frequency 0 Hz is not above 0"},
           Case{"20 70\n1000\n", "line 2: expected 2 numbers"},
           Case{"freq,phase\n20,1\n", "line 1: the header names no level column"},
           Case{"spl,phase\n20,1\n", "line 1: the header names no frequency column"},
           Case{"freq,spl\n20,70\nfreq,spl\n", "line 3: \"freq\" is not a number"},
           Case{"freq spl\n20 70\n1000 nan\n", "line 3: \"nan\" is not a number"},
           Case{"20 70\n1000 1e6\n", "line 2: level 1e6 dB is beyond"},
           Case{"* nothing but comments\n", "no frequency and level lines"},
           Case{"1000 80 0\n", "one frequency only"},
       }) {
    // Starts with a recognisable point so that a parser which clears or partly fills the curve
    // before failing is caught.
    Curve curve{{1}, {2}};
    std::string error;
    EXPECT_FALSE(ParseCurve(c.text, curve, error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << "gave: " << error;
    EXPECT_EQ(curve.hz, std::vector<double>{1}) << "a refused text changes nothing";
  }
  test::TempDir dir;
  Curve curve;
  std::string error;
  EXPECT_FALSE(ReadCurve(dir.File("missing.frd"), curve, error));
  EXPECT_NE(error.find("missing.frd: cannot be read"), std::string::npos) << error;
  std::ofstream(dir.File("bad.csv")) << "freq,spl\n20,70\n30\n";
  EXPECT_FALSE(ReadCurve(dir.File("bad.csv"), curve, error));
  EXPECT_NE(error.find("bad.csv: line 3:"), std::string::npos) << error;
}

TEST(MeasurementTest, SmoothingAveragesPowerOverItsFractionOfAnOctave) {
  // +-3 dB alternating every 1/96 octave; a notch of -20 dB 1/24 octave wide at 1 kHz.
  Curve ripple{LogGrid(20, 20000, 96), {}};
  // The plain mean of these dB values is 0, well outside the 0.25 dB tolerance around the power
  // mean, so averaging decibels instead of power would fail.
  for (size_t i = 0; i < ripple.hz.size(); ++i) ripple.db.push_back(i % 2 ? 3 : -3);
  Curve notch{ripple.hz, {}};
  // Half the width on each side of 1 kHz: 1/48 + 1/48 = 1/24 octave.
  for (double f : notch.hz) notch.db.push_back(std::abs(std::log2(f / 1000)) < 1.0 / 48 ? -20 : 0);
  const std::vector<double> grid = {250, 1000, 4000};
  const double powerMean = 10 * std::log10((std::pow(10, 0.3) + std::pow(10, -0.3)) / 2);  // 0.79 dB
  double previous = 0;
  // Goes from the widest window to the narrowest, so the level at the notch must fall with each
  // step; previous starts at 0, the level outside the notch.
  for (int32_t fraction : {3, 6, 12}) {
    for (double v : Smooth(ripple, grid, fraction)) EXPECT_NEAR(v, powerMean, 0.25) << "1/" << fraction;
    const double atNotch = Smooth(notch, grid, fraction)[1];
    EXPECT_LT(atNotch, 0) << "1/" << fraction;
    EXPECT_LT(atNotch, previous + 1e-9) << "a finer smoothing keeps more of the notch";
    previous = atNotch;
  }
  // The curve points next to 1 kHz are at most 1/96 octave away, inside the notch, so
  // interpolating between them gives exactly -20.
  EXPECT_EQ(Smooth(notch, grid, 0)[1], -20);  // none: the curve itself
  EXPECT_FALSE(IsSmoothing(4));
  // Beyond the points the end values hold.
  EXPECT_EQ(Interpolate(Curve{{100, 200}, {1, 3}}, 10), 1);
  // Interpolation is linear in log frequency: 200 lies halfway between 100 and 400 in octaves,
  // giving 2, where a linear frequency scale would give about 1.67.
  EXPECT_NEAR(Interpolate(Curve{{100, 400}, {1, 3}}, 200), 2, 1e-12);
}

TEST(MeasurementTest, TargetsAreFlatATiltAboutOneKilohertzOrAFile) {
  Target target;
  std::string error;
  ASSERT_TRUE(ParseTarget("tilt=-1.5", target, error)) << error;
  EXPECT_NEAR(target.At(1000), 0, 1e-12);
  // Two octaves above 1 kHz at -1.5 dB per octave gives -3; 250 Hz is two octaves below and gives
  // +3.
  EXPECT_NEAR(target.At(4000), -3, 1e-12);
  EXPECT_NEAR(target.At(250), 3, 1e-12);
  ASSERT_TRUE(ParseTarget("flat", target, error));
  // Reuses the tilted target, so this also shows that flat replaces the earlier tilt, which would
  // give about 6.5 dB at 50 Hz.
  EXPECT_EQ(target.At(50), 0);
  test::TempDir dir;
  std::ofstream(dir.File("target.txt")) << "* house curve\n100 4 0\n10000 -2 0\n";
  ASSERT_TRUE(ParseTarget(dir.File("target.txt"), target, error)) << error;
  // 1 kHz is midway between 100 Hz and 10 kHz on a log scale, so the level is the mean of 4 and
  // -2.
  EXPECT_NEAR(target.At(1000), 1, 1e-12);
  for (const char* bad : {"tilt=9", "tilt=x", "tilt="}) {
    EXPECT_FALSE(ParseTarget(bad, target, error)) << bad;
    EXPECT_NE(error.find("-6 to 6"), std::string::npos) << error;
  }
  // A text that is neither flat nor a tilt is taken as a file path, so a missing file refuses the
  // target.
  EXPECT_FALSE(ParseTarget(dir.File("none.txt"), target, error));
}

}  // namespace
}  // namespace zq::fit
