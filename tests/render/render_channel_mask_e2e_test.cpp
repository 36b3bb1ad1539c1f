// A file whose channel mask puts its channels where the effect takes nothing: the
// summary speaks of the file's own channels, names those the effect does not hear,
// and a file the effect hears nothing of is refused instead of rendered as silence.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <vector>

#include "render_run.h"
#include "support/test_environment.h"

namespace zq::test {
namespace {

class RenderChannelMaskTest : public ::testing::Test {
 protected:
  // Two channels of a -6 dBFS square wave under `map`.
  void WriteTwoChannels(const std::string& name, int first, int second) {
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = 48000;
    info.format = SF_FORMAT_WAVEX | SF_FORMAT_PCM_24;
    SNDFILE* file = sf_open(dir_.File(name).c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    int map[2] = {first, second};
    ASSERT_EQ(sf_command(file, SFC_SET_CHANNEL_MAP_INFO, map, sizeof map), SF_TRUE);
    std::vector<int> frames(2 * 4800);
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = (i / 2) % 48 < 24 ? 0x40000000 : -0x40000000;
    sf_writef_int(file, frames.data(), 4800);
    sf_close(file);
  }
  Outcome Render(const std::vector<std::string>& args) { return RunRenderer(dir_.path(), args); }
  TempDir dir_;
};

TEST_F(RenderChannelMaskTest, AFileTheEffectHearsNothingOfIsRefusedNamingItsChannels) {
  WriteTwoChannels("lfe-cb.wav", SF_CHANNEL_MAP_LFE, SF_CHANNEL_MAP_REAR_CENTER);
  for (const char* mode : {"host", "sim"}) {
    const Outcome outcome = Render({"lfe-cb.wav", "-o", "out.wav", "--mode", mode});
    EXPECT_NE(outcome.status, 0) << mode;
    EXPECT_TRUE(outcome.Says("lfe-cb.wav: the effect hears none of its channels 1 (LFE), 2 (Cb)")) << outcome.text;
    EXPECT_FALSE(std::filesystem::exists(dir_.File("out.wav")));
  }
}

TEST_F(RenderChannelMaskTest, TheSummaryCountsAndMeasuresTheFilesChannelsAndNamesTheUnheardOnes) {
  WriteTwoChannels("c-lfe.wav", SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE);
  const Outcome outcome = Render({"c-lfe.wav", "-o", "out.wav"});
  ASSERT_EQ(outcome.status, 0) << outcome.text;
  EXPECT_TRUE(outcome.Says("input:      c-lfe.wav (2 channels, 48000 Hz)")) << outcome.text;
  EXPECT_TRUE(outcome.Says("layout:     C LFE placed as 6 channels")) << outcome.text;
  // Two levels, the file's two channels by their speakers, not the six of the stream.
  EXPECT_TRUE(outcome.Says("peak in:    C -6.02, LFE -6.02 dBFS\n")) << outcome.text;
  EXPECT_TRUE(outcome.Says("input channel 2 is not heard")) << outcome.text;
  EXPECT_TRUE(outcome.Says("no path for the LFE")) << outcome.text;
}

}  // namespace
}  // namespace zq::test
