// Fits of synthetic speakers whose answers are known: responses made by known filters
// and measured through the renderer, fitted back to flat through the library.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "equaliser_fit.h"
#include "support/child_process.h"
#include "support/test_environment.h"
#include "synthetic_speaker.h"

namespace zq::fit {
namespace {

constexpr render::EqualiserBand kFlat = {99, 0, 0, 0};

render::Preset DefaultPreset() {
  render::Preset preset;
  std::string error;
  EXPECT_TRUE(render::ParsePreset(render::kDefaultPresetText, preset, error)) << error;
  return preset;
}

// A laptop speaker the equalisers can reach: thin bass, a presence peak, dull top.
const std::array<render::EqualiserBand, 6> kSpeaker = {{{4, 500, 0.7f, -6},
                                                        {1, 2500, 2, 5},
                                                        {5, 7000, 0.7f, -4},
                                                        kFlat,
                                                        kFlat,
                                                        kFlat}};

class EqualiserFitTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef ZQ_SANITIZED
    // A whole fit is some two thousand renders, far too slow under a sanitizer; the light
    // fit below runs there instead.
    GTEST_SKIP() << "a whole fit is too slow under a sanitizer";
#endif
    ASSERT_EQ(host_.error(), "");
    ASSERT_TRUE(test::MeasureSpeaker(host_, kSpeaker, 82, speaker_));
  }
  render::ZelkavHost host_;
  Curve speaker_;
};

TEST_F(EqualiserFitTest, ASpeakerTheEqualisersCanReachIsFittedToFlatWithinOneDecibel) {
  FitOptions options;  // 200 Hz to 10 kHz, 1/6 octave
  FitReport report;
  std::string error;
  ASSERT_TRUE(FitEqualisers(host_, speaker_, Target{}, DefaultPreset(), options, report, error)) << error;
  EXPECT_LE(report.result.rmsDb, 1.0);
  EXPECT_LT(report.result.rmsDb, report.start.rmsDb / 2);
  EXPECT_LT(std::abs(report.result.worstDb), 3.0);
  // The measurement's 82 dB level is in the prediction (the chain adds a few dB at most).
  EXPECT_NEAR(report.result.offsetDb, 82, 8.0);
  // The chain's own share is reported: ripple with every equaliser flat, and the floor the
  // same bands leave of it, which no fit of this speaker can beat by much.
  EXPECT_GT(report.chainFlat.rmsDb, 0.5);
  EXPECT_GT(report.chainFloor.rmsDb, 0.0);
  EXPECT_LT(report.chainFloor.rmsDb, report.chainFlat.rmsDb);
  EXPECT_GT(report.result.rmsDb, report.chainFloor.rmsDb / 2);
  // An ordinary preset: every band within the preset's ranges and the boost limit.
  render::Preset reread = DefaultPreset();
  ASSERT_TRUE(render::ParsePreset(render::FormatPreset(report.fitted), reread, error)) << error;
  for (const render::EqualiserBand& band : *report.fitted.equaliser) {
    if (band.type != 99) {
      EXPECT_LE(band.gainDb, options.maxBoostDb + 1e-4);
    }
  }
}

TEST_F(EqualiserFitTest, LockedBandsStayAndNoBandBoostsBeyondTheLimit) {
  FitOptions options;
  options.locked = {true, true, true, false, false, false};
  options.maxBoostDb = 2;
  const render::Preset start = DefaultPreset();
  FitReport report;
  std::string error;
  ASSERT_TRUE(FitEqualisers(host_, speaker_, Target{}, start, options, report, error)) << error;
  for (size_t b = 0; b < 6; ++b) {
    const render::EqualiserBand& band = (*report.fitted.equaliser)[b];
    if (b < 3) {
      const render::EqualiserBand& kept = (*start.equaliser)[b];
      EXPECT_TRUE(band.type == kept.type && band.frequencyHz == kept.frequencyHz && band.q == kept.q &&
                  band.gainDb == kept.gainDb)
          << "eq" << b + 1 << " is locked";
    } else if (band.type != 99) {
      EXPECT_LE(band.gainDb, 2 + 1e-4) << "eq" << b + 1;
    }
  }
  EXPECT_LT(report.result.rmsDb, report.start.rmsDb);
}

TEST_F(EqualiserFitTest, TheCommandWritesAPresetAndRefusesWhatItCannotRead) {
  test::TempDir dir;
  {
    std::ofstream file(dir.File("speaker.frd"));
    for (size_t i = 0; i < speaker_.hz.size(); ++i) file << speaker_.hz[i] << " " << speaker_.db[i] << " 0\n";
  }
  std::ofstream(dir.File("bad.txt")) << "* export\n20 70 0\n40 seventy 0\n";
  const auto run = [&](const std::vector<std::string>& args, std::vector<std::string>& lines) {
    std::string command = test::BinDir() + "/zelkav-fit";
    for (const std::string& a : args) command += " '" + a + "'";
    test::ChildProcess program("/bin/sh", {"-c", command + " 2>&1"});
    // The fit says nothing until it is done, which takes minutes under the sanitizers:
    // the output is read until the program closes it.
    lines = program.ReadAvailableLines(300000);
    return program.Wait(300000);
  };
  std::vector<std::string> lines;
  EXPECT_EQ(run({"--measurement", dir.File("bad.txt"), "--target", "flat", "-o", dir.File("out.preset")}, lines), 2);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("bad.txt: line 3: \"seventy\" is not a number"), std::string::npos) << lines[0];
  EXPECT_FALSE(std::ifstream(dir.File("out.preset")).good());
  EXPECT_EQ(run({"--measurement", dir.File("speaker.frd"), "--target", "flat", "-o", dir.File("out.preset"),
                 "--band", "100", "150"},
                lines),
            2);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("span an octave"), std::string::npos) << lines[0];

  ASSERT_EQ(run({"--measurement", dir.File("speaker.frd"), "--target", "tilt=-0.5", "-o", dir.File("out.preset"),
                 "--lock", "1,2,3", "--table", dir.File("curves.csv")},
                lines),
            0);
  render::Preset fitted = DefaultPreset();
  std::string error;
  EXPECT_TRUE(render::ParsePreset(test::ReadFile(dir.File("out.preset")), fitted, error)) << error;
  bool reported = false;
  for (const std::string& line : lines) reported |= line.rfind("fitted:      ", 0) == 0 && line.find("dB RMS") != std::string::npos;
  EXPECT_TRUE(reported);
  EXPECT_EQ(test::ReadLines(dir.File("curves.csv"))[0], "hz,measurement_db,target_db,prediction_start_db,prediction_fitted_db");
}

// A few candidates only, so that it runs under the sanitizers too: the search's steps,
// the locks and the limit hold, and the fit never ends worse than it started.
TEST(EqualiserFitLightTest, AFewCandidatesKeepTheLocksAndTheLimitAndNeverWorsen) {
  render::ZelkavHost host;
  ASSERT_EQ(host.error(), "");
  Curve speaker{LogGrid(20, 20000, 24), {}};
  for (double f : speaker.hz) speaker.db.push_back(75 + 5 * std::exp(-std::pow(std::log2(f / 2000) / 0.4, 2)));
  FitOptions options;
  options.locked = {true, true, true, true, false, false};
  options.maxBoostDb = 1;
  options.evaluationsPerStep = 4;
  options.jointEvaluations = 6;
  const render::Preset start = DefaultPreset();
  FitReport report;
  std::string error;
  ASSERT_TRUE(FitEqualisers(host, speaker, Target{}, start, options, report, error)) << error;
  EXPECT_LE(report.result.rmsDb, report.start.rmsDb + 1e-9);
  EXPECT_GT(report.renders, 0);
  for (size_t b = 0; b < 6; ++b) {
    const render::EqualiserBand& band = (*report.fitted.equaliser)[b];
    if (b < 4) {
      EXPECT_EQ(band.frequencyHz, (*start.equaliser)[b].frequencyHz) << "eq" << b + 1 << " is locked";
    } else if (band.type != 99) {
      EXPECT_LE(band.gainDb, 1 + 1e-4);
      EXPECT_TRUE(render::CheckBand(band).empty()) << render::CheckBand(band);
    }
  }
  Curve narrow{{500, 5000}, {70, 70}};
  EXPECT_FALSE(FitEqualisers(host, narrow, Target{}, start, options, report, error));
  EXPECT_NE(error.find("must lie within it"), std::string::npos) << error;
}

}  // namespace
}  // namespace zq::fit
