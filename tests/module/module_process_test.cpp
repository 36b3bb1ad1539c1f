// The module's process: modes, the default chain, the immersive chain, pieces, and
// buffers that do not fit.
#include <cstdlib>

#include "effect/limiter.h"
#include "module/module_image.h"
#include "module_fixture.h"

namespace zq::test {
namespace {

using namespace intel_adsp::qnaudio;

class ModuleProcessTest : public ModuleFixture {};

TEST_F(ModuleProcessTest, BypassModePassesTheInputThroughUnchanged) {
  module_->SetProcessingMode(intel_adsp::kProcessingModeBypass);
  ASSERT_EQ(Image().Words.BypassAll, 0);
  const std::vector<int32_t> in = StereoRamp(300);
  EXPECT_EQ(Process(in), in);
}

TEST_F(ModuleProcessTest, DefaultsGiveTheInputBackWithin24BitRounding) {
  // IsEnabled 0, NoBulkCut 1: input >> 2, then OutputLevel 0x7fff0000 = 4 x (1 - 2^-15).
  const std::vector<int32_t> in = StereoRamp(1024);
  const std::vector<int32_t> out = Process(in);
  for (size_t i = 0; i < in.size(); ++i) {
    const int32_t in24 = in[i] >> 8;
    ASSERT_LE(std::abs((out[i] >> 8) - in24), std::abs(in24) / 32768 + 4) << i;
    ASSERT_EQ(out[i] & 0xff, 0) << i;
  }
  EXPECT_EQ(Image().Words.DspFrameCount, 1024);
  EXPECT_EQ(Image().Words.ProcessedFirstBuffer, 1);
}

TEST_F(ModuleProcessTest, EnablingTheImmersiveStateRunsTheChain) {
  const std::vector<int32_t> in = StereoRamp(256);
  Write(zq::kParamIsEnabled, {1});
  const std::vector<int32_t> gainsOnly = Process(in);
  EXPECT_NE(gainsOnly, std::vector<int32_t>(in.size(), 0));
  // With the state enabled the chain runs; its limiter holds silence until real
  // limiter settings arrive.
  Write(zq::kParamImmersiveEnable, {1});
  EXPECT_EQ(Process(in), std::vector<int32_t>(in.size(), 0));
  // LockImmersive runs the chain even with the module disabled.
  Write(zq::kParamIsEnabled, {0});
  Write(zq::kParamLockImmersive, {1});
  EXPECT_EQ(Process(in), std::vector<int32_t>(in.size(), 0));
}

TEST_F(ModuleProcessTest, AnEmptyBufferSetsFrameCountZeroAndWritesNothing) {
  Process(StereoRamp(64));
  ASSERT_EQ(Image().Words.DspFrameCount, 64);
  std::vector<int32_t> out(4, 0x1234500);
  const std::vector<int32_t> none;
  const intel_adsp::InputStreamBuffer in{reinterpret_cast<const uint8_t*>(out.data()), 0, false};
  intel_adsp::OutputStreamBuffer o{reinterpret_cast<uint8_t*>(out.data()), 0};
  EXPECT_EQ(module_->Process(&in, &o), 0u);
  EXPECT_EQ(Image().Words.DspFrameCount, 0);
  EXPECT_EQ(out, std::vector<int32_t>(4, 0x1234500));
}

TEST_F(ModuleProcessTest, MissingBuffersLeaveTheOutputAlone) {
  std::vector<int32_t> out(8, 7 << 8);
  const intel_adsp::InputStreamBuffer in{nullptr, 32, false};
  intel_adsp::OutputStreamBuffer o{reinterpret_cast<uint8_t*>(out.data()), 32};
  EXPECT_EQ(module_->Process(&in, &o), 0u);
  EXPECT_EQ(out, std::vector<int32_t>(8, 7 << 8));
}

// A buffer longer than the 512-frame work buffers runs in pieces and equals the same
// frames sent in separate calls, with the chain's state carried across.
TEST_F(ModuleProcessTest, LongBuffersRunInPiecesWithStateCarriedOver) {
  const std::vector<int32_t> in = StereoRamp(1300, 0x2345);
  LimiterParams limiter{};
  SetupLimiter(limiter, 0.0005, 0.001, -6.0f, 6.0f, 0.0f, 48000.0);
  auto configure = [&] {
    module_->Reset();
    Write(zq::kParamIsEnabled, {1});
    Write(zq::kParamImmersiveEnable, {1});
    Write(zq::kParamImmersiveLimiter, std::vector<int32_t>(limiter.Words, limiter.Words + kLimiterBlockWords));
    Write(zq::kParamItuDelay, {55});
    Write(zq::kParamFirs, {0x40000000, 0x20000000, 0x10000000});  // a short FIR with memory
    Write(zq::kParamSoftMuteRamp, {0x3ff000});                     // a ramp whose gain carries over
  };
  configure();
  const std::vector<int32_t> whole = Process(in);
  EXPECT_EQ(Image().Words.DspFrameCount, 1300);

  configure();
  std::vector<int32_t> pieces;
  for (int32_t first : {0, 512, 1024}) {
    const int32_t count = std::min(512, 1300 - first);
    const std::vector<int32_t> part(in.begin() + 2 * first, in.begin() + 2 * (first + count));
    const std::vector<int32_t> out = Process(part);
    pieces.insert(pieces.end(), out.begin(), out.end());
  }
  EXPECT_EQ(whole, pieces);
}

TEST_F(ModuleProcessTest, AShorterOutputBufferIsNeverWrittenPastItsEnd) {
  const std::vector<int32_t> in = StereoRamp(100);
  std::vector<int32_t> out(in.size(), 0x5a5a5a00);
  ProcessInto(in, out, 40 * 8);  // room for 40 frames
  EXPECT_EQ(out[2 * 40], 0x5a5a5a00);
  EXPECT_NE(out[0], 0x5a5a5a00);
  module_->SetProcessingMode(intel_adsp::kProcessingModeBypass);
  std::vector<int32_t> passed(in.size(), 0x5a5a5a00);
  ProcessInto(in, passed, 40 * 8);
  EXPECT_EQ(passed[2 * 40], 0x5a5a5a00);
  EXPECT_EQ(passed[2 * 40 - 1], in[2 * 40 - 1]);
}

TEST_F(ModuleProcessTest, CleanBuffersRequestIsTakenByTheNextBuffer) {
  Write(zq::kParamCleanBuffers, {1});
  Process(StereoRamp(16));
  EXPECT_EQ(Image().CleanRequest, 0);
}

TEST_F(ModuleProcessTest, MetersFollowTheSignalWhenCaptureIsOn) {
  const std::vector<int32_t> in = StereoRamp(200);
  Process(in);
  EXPECT_EQ(Image().Words.MeterPeaks[0], 0);  // capture off
  Write(zq::kParamCaptureLevelMeters, {1});
  Process(in);
  for (int32_t m = 0; m < kMeterCount; ++m) EXPECT_GT(Read(zq::kParamInputLevelMeterL + m), 0) << m;
}

}  // namespace
}  // namespace zq::test
