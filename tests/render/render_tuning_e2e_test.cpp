// zelkav-render run as a program: automation lands on its block, renders repeat byte
// for byte, and other sample rates come back at their own rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <fstream>

#include "support/child_process.h"
#include "support/test_environment.h"
#include "tone_analysis.h"
#include "demo_signal.h"
#include "wav_io.h"

namespace zq::test {
namespace {

class RenderTuningE2eTest : public ::testing::Test {
 protected:
  // Renders `input` (written as 24-bit PCM) and reads the output back; the program's
  // output lines are kept.
  render::Audio Run(const render::Audio& input, const std::vector<std::string>& extra = {}) {
    std::string error;
    EXPECT_TRUE(render::WriteAudio(dir_.File("in.wav"), input, "24", error)) << error;
    std::vector<std::string> args = {dir_.File("in.wav"), "-o", dir_.File("out.wav")};
    args.insert(args.end(), extra.begin(), extra.end());
    ChildProcess program(BinDir() + "/zelkav-render", args);
    lines_ = program.ReadAvailableLines(5000);
    status_ = program.Wait(20000);
    render::Audio output;
    if (status_ == 0) {
      EXPECT_TRUE(render::ReadAudio(dir_.File("out.wav"), output, error)) << error;
    }
    return output;
  }
  std::string Line(const std::string& start) const {
    for (const auto& l : lines_) {
      if (l.rfind(start, 0) == 0) return l;
    }
    return "";
  }
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_.File(name)) << text;
    return dir_.File(name);
  }

  TempDir dir_;
  std::vector<std::string> lines_;
  int status_ = -1;
};

// The first frame (interleaved index / 2) where two stereo renders differ, or -1.
int64_t FirstDifference(const render::Audio& a, const render::Audio& b) {
  for (size_t i = 0; i < std::min(a.samples.size(), b.samples.size()); ++i) {
    if (a.samples[i] != b.samples[i]) return static_cast<int64_t>(i / 2);
  }
  return a.samples.size() == b.samples.size() ? -1 : 0;
}

TEST_F(RenderTuningE2eTest, AMidFileChangeAltersTheOutputFromItsBlockOnAndRendersRepeat) {
  const render::Audio input = SineAudio(48000, 440.0, 0.25, 48000, 2);
  const render::Audio plain = Run(input);
  ASSERT_EQ(status_, 0);
  EXPECT_EQ(Line("parameters:"), "parameters: 7 calls (0 by the automation)");

  // At 0.5 s (block 50, frame 24000) the final gain g10 halves; a ramp of the output
  // gain over 0.7 .. 0.8 s sends 11 calls.
  const std::string automation = Write("auto.txt",
                                       "0.5 3 1 1 1 1 1 1 1 1 1 1 0.5\n"
                                       "0.7..0.8 -5 1 -> 0.8\n");
  const render::Audio automated = Run(input, {"--automation", automation});
  ASSERT_EQ(status_, 0);
  EXPECT_EQ(Line("parameters:"), "parameters: 19 calls (12 by the automation)");
  EXPECT_EQ(FirstDifference(plain, automated), 24000) << "changed at the block of the change and not before";

  const render::Audio again = Run(input, {"--automation", automation});
  EXPECT_EQ(again.samples, automated.samples) << "the same inputs give the same output";
}

TEST_F(RenderTuningE2eTest, A44100HzSineRendersToA44100HzFileAtItsFrequencyAndLevel) {
  // The graph without the component passes the audio at unity, so the resampling
  // both ways is what is measured.
  const std::string preset = Write("unity.txt", "immersive = off\noutput_gain_db = 0\n");
  const render::Audio input = SineAudio(44100, 997.0, 0.5, 44100, 2);
  const render::Audio out = Run(input, {"--preset", preset});
  ASSERT_EQ(status_, 0);
  EXPECT_EQ(out.sampleRate, 44100);
  EXPECT_EQ(out.frames(), input.frames());
  for (int32_t c : {0, 1}) {
    const Tone tone = MeasureTone(out, c, 997.0);
    EXPECT_NEAR(tone.frequencyHz, 997.0, 0.2);
    EXPECT_GT(tone.purity, 0.999);
    EXPECT_NEAR(tone.levelDb, 20 * std::log10(0.5), 0.02);
  }
  EXPECT_NE(Line("resampler:"), "");

  // Another output rate on request; the demo (48 kHz) to 44.1 kHz too.
  const render::Audio at96 = Run(input, {"--preset", preset, "--rate", "96000"});
  ASSERT_EQ(status_, 0);
  EXPECT_EQ(at96.sampleRate, 96000);
  EXPECT_EQ(at96.frames(), 96000);
  EXPECT_NEAR(MeasureTone(at96, 0, 997.0).frequencyHz, 997.0, 0.2);

  Run(input, {"--rate", "1000"});
  EXPECT_EQ(status_, 2) << "an output rate out of range is a usage error";
}

// FNV-1a over the samples: a render's fingerprint.
uint64_t Fingerprint(const render::Audio& audio) {
  uint64_t h = 1469598103934665603ull;
  for (int32_t s : audio.samples) {
    for (int b = 0; b < 4; ++b) h = (h ^ ((static_cast<uint32_t>(s) >> (8 * b)) & 0xff)) * 1099511628211ull;
  }
  return h;
}

TEST_F(RenderTuningE2eTest, AutomationRendersTheSameBytesInEveryModuleModeAsItAlwaysDid) {
  // The documented example on three seconds of the demo: switches, a 21-block ramp of
  // the spatial gains and a design change. The fingerprint is of the renders made
  // while the renderer still waited a fixed time for the parameterization thread.
  const std::string automation = Write("moves.txt",
                                       "0.5 -6 off\n1.0 -6 on\n1.2..1.4 3 1 1 1 1 1 1 1 1 1 1 1 -> "
                                       "1 1 1 1 1 1 1 1 1 1 0.25\n"
                                       "2.0 7 peaking 1000 2 6 flat 0 0 0 flat 0 0 0 flat 0 0 0 flat 0 0 0 flat 0 0 0\n");
  const render::Audio input = render::AudioFromFloats(render::DemoSignal(3.0), 2, 48000);
  ScopedEnv board("ZQ_RTKUSB_BOARD_FILE", dir_.File("board.bin"));
  for (const char* mode : {"sim", "offload", "board"}) {
    const render::Audio out = Run(input, {"--automation", automation, "--mode", mode});
    ASSERT_EQ(status_, 0) << mode;
    EXPECT_EQ(Fingerprint(out), 0xb6ee200154959bafull) << mode;
  }
}

// Back-to-back ramps of one key put two of its calls into the block they share; the
// library's queue sends only the newer value, so the DSP receives fewer bytes than the
// library counted. Every DSP mode renders them, on the same blocks as host mode.
TEST_F(RenderTuningE2eTest, TwoChangesOfOneParameterInABlockRenderInEveryDspMode) {
  const std::string ramps = Write("ramps.txt", "0.5..1.0 output_gain_db -3 -> -6\n1.0..1.5 output_gain_db -6 -> -3\n");
  const render::Audio input = render::AudioFromFloats(render::DemoSignal(2.0), 2, 48000);
  const render::Audio host = Run(input, {"--automation", ramps});
  ASSERT_EQ(status_, 0);
  ScopedEnv board("ZQ_RTKUSB_BOARD_FILE", dir_.File("board.bin"));
  std::optional<uint64_t> first;
  for (const char* mode : {"sim", "offload", "board"}) {
    const render::Audio out = Run(input, {"--automation", ramps, "--mode", mode});
    ASSERT_EQ(status_, 0) << mode;
    ASSERT_EQ(out.samples.size(), host.samples.size()) << mode;
    int32_t largest = 0;
    for (size_t i = 0; i < out.samples.size(); ++i) largest = std::max(largest, std::abs(out.samples[i] - host.samples[i]));
    EXPECT_LE(largest, 256) << mode << ": at most one 24-bit step from host mode";
    if (!first) first = Fingerprint(out);
    EXPECT_EQ(Fingerprint(out), *first) << mode << " renders what sim mode renders";
  }
}

}  // namespace
}  // namespace zq::test
