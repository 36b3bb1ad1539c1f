// The summary as a record, formatted without running the program, and the block grid
// the levels over time are measured on.
#include <gtest/gtest.h>

#include <cmath>

#include "levels.h"
#include "summary.h"

namespace zq::test {
namespace {

using render::ChannelLevel;
using render::LevelMeter;

// At 22050 Hz a 50 ms block is 1102.5 frames: block 0 holds frames 0 .. 1102 (it ends
// at the first frame at or after 50 ms), block 1 starts at 1103. Every twentieth block
// ends on a whole second.
TEST(LevelBlocksTest, BlocksFollowTimeNotARoundedFrameCount) {
  LevelMeter meter(1);
  std::vector<std::pair<int64_t, double>> reports;
  meter.ReportBlocks(22050, 20, [&](int64_t block, const std::vector<ChannelLevel>& levels) {
    reports.emplace_back(block, levels[0].peakDb);
  });
  std::vector<int32_t> samples(22050 * 2 + 100, 0);
  samples[1102] = 1 << 30;  // -6.02 dBFS, the last frame of block 0
  samples[22050 + 1102] = 1 << 30;  // second 1: frame 1102.5 s after it falls in block 20
  samples[22050 + 1103] = 1 << 29;  // -12.04 dBFS, block 21's first frame
  // Added in pieces that do not fall on the blocks' edges.
  for (size_t at = 0; at < samples.size(); at += 1000) {
    meter.Add(&samples[at], static_cast<int64_t>(std::min<size_t>(1000, samples.size() - at)));
  }
  EXPECT_EQ(reports.size(), 40u) << "the last 100 frames' block is not closed yet";
  meter.FinishBlocks();
  ASSERT_EQ(reports.size(), 41u);
  for (size_t k = 0; k < reports.size(); ++k) EXPECT_EQ(reports[k].first, static_cast<int64_t>(k));
  EXPECT_NEAR(reports[0].second, -6.02, 0.01);
  EXPECT_TRUE(std::isinf(reports[1].second));
  EXPECT_TRUE(std::isinf(reports[19].second));
  // 22050 + 1102 is 1.04998 s: block 20 runs to 1.05 s, so the frame belongs to it.
  EXPECT_NEAR(reports[20].second, -6.02, 0.01);
  EXPECT_NEAR(reports[21].second, -12.04, 0.01);
  EXPECT_NEAR(meter.Levels()[0].peakDb, -6.02, 0.01) << "the whole's levels are kept beside the blocks'";
}

render::RenderSummary SixChannelSummary() {
  render::RenderSummary s;
  s.inputPath = "in.wav";
  s.input = {6, 44100, std::vector<ChannelLevel>(6, ChannelLevel{-3.0, -10.0, 0}), {-20.5, -2.5}};
  s.output = {2, 44100, {ChannelLevel{-1.0, -9.0, 3}, ChannelLevel{-INFINITY, -INFINITY, 0}}, {std::nullopt, -INFINITY}};
  s.outputPath = "out.wav";
  s.format = "24";
  s.resamplerName = "soxr";
  s.inputFrames = 44100;
  s.unheardChannels = {3, 4, 5, 6};
  s.unheardReason = "the DSP module processes the front pair only";
  s.latencySamples = 55;
  s.mode = render::RenderMode::Simulation;
  s.parameterCalls = 9;
  return s;
}

TEST(SummaryTest, TheTextNamesWhatTheRecordHolds) {
  const std::string text = render::FormatSummaryText(SixChannelSummary());
  for (const char* line : {"input:      in.wav (6 channels, 44100 Hz)\n",
                           "output:     out.wav (2 channels, 44100 Hz, 24-bit)\n",
                           "resampler:  soxr, through the effect's 48000 Hz\n",
                           "peak out:   L -1.00, R -inf dBFS\n",
                           "clipped:    L 3, R 0 samples at full scale\n",
                           "loudness:   in -20.50 LUFS, out below the gate (silence) (integrated, gated)\n",
                           "true peak:  in -2.50 dBTP, out -inf dBTP\n",
                           "warning:    3 output samples clipped;",
                           "warning:    input channels 3 to 6 are not heard: the DSP module processes the front pair only\n",
                           "mode:       sim (in-process DSP module)\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  EXPECT_EQ(text.find("DSP link:"), std::string::npos) << "a library that does not tell its count";
}

TEST(SummaryTest, UnheardChannelsThatAreNoRunAreListed) {
  render::RenderSummary s = SixChannelSummary();
  s.unheardChannels = {4};
  EXPECT_NE(render::FormatSummaryText(s).find("input channel 4 is not heard"), std::string::npos);
  s.unheardChannels = {2, 4, 5};
  EXPECT_NE(render::FormatSummaryText(s).find("input channels 2, 4 to 5 are not heard"), std::string::npos);
}

TEST(SummaryTest, TheJsonHoldsTheContractsFieldsWithSilenceFloored) {
  const nlohmann::json j = render::SummaryJson(SixChannelSummary());
  EXPECT_EQ(j["input"]["channels"], 6);
  EXPECT_EQ(j["input"]["rate"], 44100);
  EXPECT_EQ(j["input"]["integrated_lufs"], -20.5);
  EXPECT_EQ(j["input"]["true_peak_dbtp"], -2.5);
  EXPECT_TRUE(j["output"]["integrated_lufs"].is_null()) << "no gated loudness in silence";
  EXPECT_EQ(j["output"]["true_peak_dbtp"], -120.0);
  EXPECT_EQ(j["output"]["peak_dbfs"], nlohmann::json::array({-1.0, -120.0}));
  EXPECT_EQ(j["output"]["rms_dbfs"], nlohmann::json::array({-9.0, -120.0}));
  EXPECT_EQ(j["output"]["clipped"], 3);
  EXPECT_EQ(j["unheard_channels"], nlohmann::json::array({3, 4, 5, 6}));
  EXPECT_EQ(j["latency_samples"], 55);
  EXPECT_EQ(j["mode"], "sim");
  EXPECT_TRUE(j["parameter_bytes_queued"].is_null());
}

}  // namespace
}  // namespace zq::test
