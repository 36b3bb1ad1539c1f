// zelkav-render run as a program on small generated WAV files, its output read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "support/child_process.h"
#include "support/test_environment.h"
#include "wav_io.h"

namespace zq::test {
namespace {

using render::Audio;

// Noise-like content at about -12 dBFS in the channels listed, silence elsewhere.
Audio Generated(int32_t channels, std::initializer_list<int32_t> active, int32_t rate = 48000, int32_t frames = 9600) {
  Audio a{channels, rate, std::vector<int32_t>(static_cast<size_t>(channels * frames), 0)};
  // The fixed seed makes equal arguments give equal samples, so a test can generate its input a
  // second time and compare with it.
  uint32_t x = 7;
  for (int32_t i = 0; i < frames; ++i) {
    x = x * 1664525u + 1013904223u;
    // The signed shift keeps samples within an eighth of full scale, 2^28 of 2^31. Clearing the
    // low 8 bits leaves values that a 24-bit file holds exactly.
    const int32_t s = (static_cast<int32_t>(x) >> 3) & ~0xff;
    // Every listed channel gets the same sample, which is why {0, 1} is a centred signal.
    for (int32_t c : active) a.samples[static_cast<size_t>(i * channels + c)] = s;
  }
  return a;
}

// Each Run overwrites in.wav, out.wav, `lines_` and `status_`, so checks on the status or the
// printed lines refer to the latest run and must come before the next one.
class RenderE2eTest : public ::testing::Test {
 protected:
  // Writes `input` as 24-bit PCM, renders it and reads the output back. The exit status
  // and the program's output lines are kept.
  Audio Run(const Audio& input, const std::vector<std::string>& extra = {}, const std::string& format = "24") {
    std::string error;
    EXPECT_TRUE(render::WriteAudio(dir_.File("in.wav"), input, format, error)) << error;
    std::vector<std::string> args = {dir_.File("in.wav"), "-o", dir_.File("out.wav")};
    args.insert(args.end(), extra.begin(), extra.end());
    ChildProcess program(BinDir() + "/zelkav-render", args);
    lines_ = program.ReadAvailableLines(5000);
    status_ = program.Wait(20000);
    Audio output;
    // After a failed run out.wav may still be the one from an earlier run, so it is not read. The
    // caller gets an empty Audio and has to check `status_` before using it.
    if (status_ == 0) {
      EXPECT_TRUE(render::ReadAudio(dir_.File("out.wav"), output, error)) << error;
    }
    return output;
  }
  static std::vector<int32_t> Channel(const Audio& a, int32_t c) {
    std::vector<int32_t> out;
    for (int64_t i = 0; i < a.frames(); ++i) out.push_back(a.samples[static_cast<size_t>(i * a.channels + c)]);
    return out;
  }
  // A sum of squares with full scale as 1, not a mean: a half-scale sample adds 0.25. Compare only
  // channels of equal length.
  static double Energy(const std::vector<int32_t>& s) {
    double e = 0;
    for (int32_t v : s) e += std::pow(v / 2147483648.0, 2);
    return e;
  }
  bool Printed(const std::string& start) const {
    for (const auto& l : lines_) {
      if (l.rfind(start, 0) == 0) return true;
    }
    return false;
  }

  TempDir dir_;
  std::vector<std::string> lines_;
  int status_ = -1;
};

TEST_F(RenderE2eTest, ACentredInputIsChangedAndAHardLeftInputReachesTheRight) {
  const Audio centred = Generated(2, {0, 1});
  const Audio out = Run(centred);
  ASSERT_EQ(status_, 0);
  ASSERT_EQ(out.channels, 2);
  ASSERT_EQ(out.frames(), centred.frames());
  EXPECT_NE(Channel(out, 0), Channel(centred, 0));
  EXPECT_NE(Channel(out, 1), Channel(centred, 1));
  // A hundredth of the energy is 20 dB down, a loose floor that only rules out near silence.
  EXPECT_GT(Energy(Channel(out, 0)), 0.01 * Energy(Channel(centred, 0))) << "not silenced";
  EXPECT_TRUE(Printed("frames:     9600"));
  EXPECT_TRUE(Printed("peak out:"));
  EXPECT_TRUE(Printed("realtime:"));

  const Audio left = Generated(2, {0});
  const Audio leftOut = Run(left);
  ASSERT_EQ(status_, 0);
  // The input's right channel is all zeros, so whatever is found there was made by the effect. The
  // floor is 40 dB below the left input.
  EXPECT_GT(Energy(Channel(leftOut, 1)), 1e-4 * Energy(Channel(left, 0))) << "virtualised leak into the right";
}

TEST_F(RenderE2eTest, InputFormatsAndChannelCountsAreRendered) {
  struct Case {
    int32_t channels;
    std::string format;
  };
  // Only channel 0 carries signal, the one channel every count has. The output is stereo whatever
  // goes in.
  for (const Case& c : {Case{2, "16"}, Case{2, "32"}, Case{2, "float"}, Case{1, "24"}, Case{6, "24"}, Case{8, "24"}}) {
    const Audio out = Run(Generated(c.channels, {0}), {}, c.format);
    EXPECT_EQ(status_, 0) << c.channels << " " << c.format;
    EXPECT_EQ(out.channels, 2) << c.channels << " " << c.format;
    EXPECT_GT(Energy(Channel(out, 0)), 0) << c.channels << " " << c.format;
  }
}

TEST_F(RenderE2eTest, RatesTheConverterDoesNotTakeAreRefused) {
  Run(Generated(2, {0, 1}, 4000));
  EXPECT_EQ(status_, 1);
}

TEST_F(RenderE2eTest, ThePresetReachesTheLibrary) {
  const std::string preset = dir_.File("silent.txt");
  // The temporary stream closes at the end of the statement, so the preset is on disk before the
  // program starts. Opening it again further down replaces the old text.
  std::ofstream(preset) << "# every output gain closed\nspatial_gains = 1 1 1 1 1 1 1 1 1 1 0\n";
  Audio out = Run(Generated(2, {0, 1}), {"--preset", preset});
  ASSERT_EQ(status_, 0);
  // Exact zero: a single nonzero sample in either channel fails this.
  EXPECT_EQ(Energy(Channel(out, 0)) + Energy(Channel(out, 1)), 0.0);

  // The gain is given because keys left out keep their defaults, and the default output gain is -3
  // dB.
  std::ofstream(preset) << "immersive = off\noutput_gain_db = 0\n";
  const Audio input = Generated(2, {0, 1});
  out = Run(input, {"--preset", preset});
  ASSERT_EQ(status_, 0);
  // Without the component the graph passes the input at unity (24-bit precision).
  const auto in0 = Channel(input, 0), out0 = Channel(out, 0);
  // Samples are compared at the same index, so this also requires that no delay is added. The
  // tolerance is four 24-bit steps plus a relative part: a sample of 2^28 may differ by 1024 +
  // 2684.
  for (size_t i = 0; i < in0.size(); i += 97) EXPECT_NEAR(out0[i], in0[i], 4 * 256 + std::abs(in0[i]) * 1e-5) << i;

  std::ofstream(preset) << "limiter = -6 4\n";
  Run(input, {"--preset", preset});
  EXPECT_EQ(status_, 1) << "a malformed preset is refused";
}

}  // namespace
}  // namespace zq::test

namespace zq::test {
namespace {

// Offload mode: the same module as the simulation, reached through the emulated driver
// on either platform, gives the simulation's audio bit for bit.
TEST_F(RenderE2eTest, OffloadModeOnEitherPlatformEqualsTheSimulation) {
  const Audio input = Generated(2, {0, 1});
  // The output is written with 32 bits so that the comparison covers every bit of a sample, while
  // the input file stays at 24.
  const Audio sim = Run(input, {"--mode", "sim", "--format", "32"}, "24");
  ASSERT_EQ(status_, 0);
  for (const char* platform : {"acp", "isst"}) {
    const Audio offload = Run(input, {"--mode", "offload", "--platform", platform, "--format", "32"}, "24");
    // Stops here on failure, since the empty Audio of a failed run would only add a misleading
    // mismatch.
    ASSERT_EQ(status_, 0) << platform;
    EXPECT_TRUE(Printed("driver:     ")) << platform;
    EXPECT_TRUE(Printed("module:     version 1.1.19.8")) << platform;
    EXPECT_EQ(offload.samples, sim.samples) << platform;
  }
}

}  // namespace
}  // namespace zq::test
