// What zelkav-render writes beside the sound file for the tuning console: the levels
// over time (--levels, CSV per 50 ms) and the summary as JSON (--summary-json).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sndfile.h>

#include "render_run.h"
#include "support/test_environment.h"
#include "tone_analysis.h"
#include "wav_io.h"

namespace zq::test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

Rows ReadCsv(const std::string& path) {
  Rows rows;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> cells;
    std::istringstream fields(line);
    for (std::string cell; std::getline(fields, cell, ',');) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

double Number(const std::string& cell) { return std::strtod(cell.c_str(), nullptr); }

class StreamedOutputsTest : public ::testing::Test {
 protected:
  std::string WriteWav(const std::string& name, const render::Audio& audio) {
    std::string error;
    EXPECT_TRUE(render::WriteAudio(dir_.File(name), audio, "24", error)) << error;
    return dir_.File(name);
  }
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_.File(name)) << text;
    return dir_.File(name);
  }
  Outcome Render(const std::vector<std::string>& args) { return RunRenderer(dir_.path(), args); }
  nlohmann::json ReadJson(const std::string& name) {
    std::ifstream in(dir_.File(name));
    return nlohmann::json::parse(in, nullptr, false);
  }

  TempDir dir_;
};

// A 44.1 kHz input rendered to 48 kHz: the input's rows are measured on its own grid of
// 2205 frames, the output's on one of 2400. The tone stops at 0.8 s, where a grid of the
// output's frame count laid on the input would end it a row early.
TEST_F(StreamedOutputsTest, LevelsFollowInputAndOutputOnOneTimelineAtTheirOwnRates) {
  render::Audio in = SineAudio(44100, 1000.0, 0.1, 44100, 2);  // -20 dBFS
  for (size_t f = 0; f < 44100; ++f) {
    in.samples[2 * f + 1] = 0;  // the right channel silent
    if (f >= 35280) in.samples[2 * f] = 0;  // the left one from 0.8 s
  }
  WriteWav("in.wav", in);
  const std::string bypass = Write("bypass.preset", "bypass = on\n");
  const Outcome outcome = Render({"in.wav", "-o", "out.wav", "--rate", "48000", "--preset", bypass, "--levels", "lv.csv"});
  ASSERT_EQ(outcome.status, 0) << outcome.text;
  const Rows rows = ReadCsv(dir_.File("lv.csv"));
  ASSERT_EQ(rows.size(), 21u) << "a header and one row per 50 ms of the one-second output";
  EXPECT_EQ(rows[0], (std::vector<std::string>{"start_s", "in1_peak_db", "in1_rms_db", "in2_peak_db", "in2_rms_db",
                                               "out1_peak_db", "out1_rms_db", "out2_peak_db", "out2_rms_db", "clipped"}));
  for (size_t k = 1; k < rows.size(); ++k) {
    const std::vector<std::string>& r = rows[k];
    ASSERT_EQ(r.size(), 10u) << k;
    char start[16];
    std::snprintf(start, sizeof start, "%.3f", static_cast<double>(k - 1) * 0.05);
    EXPECT_EQ(r[0], start);
    const bool sounding = k - 1 <= 15;  // the rows from 0 to 0.8 s
    if (sounding) {
      EXPECT_NEAR(Number(r[1]), -20.0, 0.05) << "row " << k - 1;
      EXPECT_NEAR(Number(r[2]), -23.01, 0.05) << "row " << k - 1;
      if (k - 1 >= 1 && k - 1 <= 14) {
        EXPECT_NEAR(Number(r[6]), -23.01, 0.1) << "row " << k - 1;
      }
    } else {
      EXPECT_EQ(r[1], "-120.00") << "row " << k - 1;
      EXPECT_LT(Number(r[5]), -60.0) << "row " << k - 1 << ": the output's ring-out at most";
    }
    EXPECT_EQ(r[3], "-120.00") << "silence is floored";
    EXPECT_EQ(r[7], "-120.00");
    EXPECT_EQ(r[9], "0");
  }
}

// The JSON says what the printed summary says; the clipped counts of the levels' rows
// add up to the summary's.
TEST_F(StreamedOutputsTest, TheSummaryJsonAgreesWithThePrintedSummaryAndTheLevels) {
  WriteWav("tone.wav", SineAudio(48000, 1000.0, 0.5, 48000, 2));  // -6.02 dBFS
  const std::string loud = Write("loud.preset", "output_gain_db = 12\nlimiter = 0 1 0\n");
  const Outcome outcome =
      Render({"tone.wav", "-o", "out.wav", "--preset", loud, "--levels", "lv.csv", "--summary-json", "s.json"});
  ASSERT_EQ(outcome.status, 0) << outcome.text;
  const nlohmann::json s = ReadJson("s.json");
  ASSERT_TRUE(s.is_object()) << "the file is JSON";
  EXPECT_EQ(s["input"]["channels"], 2);
  EXPECT_EQ(s["input"]["rate"], 48000);
  EXPECT_EQ(s["output"]["channels"], 2);
  EXPECT_EQ(s["output"]["rate"], 48000);
  // Both channels of a 1 kHz sine at -6.02 dBFS: -6.02 LUFS, as the standard calibrates it.
  EXPECT_NEAR(s["input"]["integrated_lufs"].get<double>(), -6.02, 0.1);
  EXPECT_NEAR(s["input"]["true_peak_dbtp"].get<double>(), -6.02, 0.1);
  EXPECT_TRUE(s["unheard_channels"].is_array() && s["unheard_channels"].empty());
  EXPECT_EQ(s["latency_samples"], 55);

  const int64_t clipped = s["output"]["clipped"].get<int64_t>();
  EXPECT_GT(clipped, 1000) << "12 dB of output gain on -6 dBFS clips";
  EXPECT_TRUE(outcome.Says("warning:    " + std::to_string(clipped) + " output samples clipped")) << outcome.text;
  int64_t rowsClipped = 0;
  const Rows rows = ReadCsv(dir_.File("lv.csv"));
  for (size_t k = 1; k < rows.size(); ++k) rowsClipped += std::atoll(rows[k].back().c_str());
  EXPECT_EQ(rowsClipped, clipped);

  char printed[128];
  std::snprintf(printed, sizeof printed, "loudness:   in %.2f LUFS, out %.2f LUFS (integrated, gated)",
                s["input"]["integrated_lufs"].get<double>(), s["output"]["integrated_lufs"].get<double>());
  EXPECT_TRUE(outcome.Says(printed)) << printed << "\n" << outcome.text;
  std::snprintf(printed, sizeof printed, "peak out:   L %.2f, R %.2f dBFS", s["output"]["peak_dbfs"][0].get<double>(),
                s["output"]["peak_dbfs"][1].get<double>());
  EXPECT_TRUE(outcome.Says(printed)) << printed << "\n" << outcome.text;
}

// A file whose channel mask moved its channels: its columns are its own two channels
// (centre and LFE), not the six of the stream they were placed in.
TEST_F(StreamedOutputsTest, TheInputColumnsAreTheFilesOwnChannels) {
  SF_INFO info{};
  info.channels = 2;
  info.samplerate = 48000;
  info.format = SF_FORMAT_WAVEX | SF_FORMAT_PCM_24;
  SNDFILE* file = sf_open(dir_.File("c-lfe.wav").c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr);
  int map[2] = {SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE};
  ASSERT_EQ(sf_command(file, SFC_SET_CHANNEL_MAP_INFO, map, sizeof map), SF_TRUE);
  std::vector<int> frames(2 * 4800, 0);
  for (size_t f = 0; f < 4800; ++f) {
    frames[2 * f] = 0x40000000;  // the centre at -6.02 dBFS
    frames[2 * f + 1] = 0x10000000;  // the LFE at -18.06 dBFS
  }
  sf_writef_int(file, frames.data(), 4800);
  sf_close(file);
  const Outcome outcome = Render({"c-lfe.wav", "-o", "out.wav", "--levels", "lv.csv"});
  ASSERT_EQ(outcome.status, 0) << outcome.text;
  const Rows rows = ReadCsv(dir_.File("lv.csv"));
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0].size(), 1u + 2 * 2 + 2 * 2 + 1) << "two input channels' columns";
  EXPECT_EQ(rows[1][1], "-6.02");
  EXPECT_EQ(rows[1][3], "-18.06");
}

TEST_F(StreamedOutputsTest, SilenceHasNoIntegratedLoudness) {
  WriteWav("silence.wav", render::Audio{2, 48000, std::vector<int32_t>(2 * 24000, 0)});
  const Outcome outcome = Render({"silence.wav", "-o", "out.wav", "--summary-json", "s.json"});
  ASSERT_EQ(outcome.status, 0) << outcome.text;
  EXPECT_TRUE(outcome.Says("loudness:   in below the gate (silence), out below the gate (silence)")) << outcome.text;
  const nlohmann::json s = ReadJson("s.json");
  EXPECT_TRUE(s["input"]["integrated_lufs"].is_null());
  EXPECT_TRUE(s["output"]["integrated_lufs"].is_null());
  EXPECT_EQ(s["output"]["true_peak_dbtp"], -120.0);
  EXPECT_EQ(s["output"]["peak_dbfs"][0], -120.0);
}

// A levels or JSON file named as the input or as another result is refused before
// anything is written; a render that fails leaves neither behind.
TEST_F(StreamedOutputsTest, ResultFilesMustBeFilesOfTheirOwn) {
  WriteWav("in.wav", SineAudio(48000, 1000.0, 0.1, 4800, 2));
  const std::string before = [&] {
    std::ifstream f(dir_.File("in.wav"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }();
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--levels", "in.wav"}, "the levels file in.wav is the input file"},
      {{"--summary-json", "./in.wav"}, "the summary's JSON ./in.wav is the input file"},
      {{"--levels", "out.wav"}, "the levels file out.wav is also the output"},
      {{"--levels", "x.csv", "--summary-json", "x.csv"}, "the summary's JSON x.csv is also the levels file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    std::vector<std::string> args = {"in.wav", "-o", "out.wav"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome outcome = Render(args);
    EXPECT_EQ(outcome.status, 1) << c.says;
    EXPECT_TRUE(outcome.Says(c.says)) << outcome.text;
  }
  // A driver without a DSP module fails the render once the files are open.
  Write("nomodule.json", R"({"endpoints": []})");
  ScopedEnv driver("ZQ_AUDIO_TOPOLOGY", dir_.File("nomodule.json"));
  const Outcome failed =
      Render({"in.wav", "-o", "out.wav", "--levels", "lv.csv", "--summary-json", "s.json", "--mode", "offload"});
  EXPECT_EQ(failed.status, 1) << failed.text;
  EXPECT_FALSE(std::filesystem::exists(dir_.File("lv.csv")));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("s.json")));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("out.wav")));
  std::ifstream f(dir_.File("in.wav"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), before);
}

}  // namespace
}  // namespace zq::test
