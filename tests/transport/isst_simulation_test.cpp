// The iSST transport in its simulation form: parameter traffic and audio reach the
// in-process module.
#include <gtest/gtest.h>

#include <vector>

#include "diag/comm_logger.h"
#include "module/module_image.h"
#include "module/qnaudio_module.h"
#include "transport/audio_dsp_comm_ex.h"
#include "transport/transport_factory.h"

namespace zq::test {
namespace {

using namespace intel_adsp::qnaudio;

std::unique_ptr<IAudioDspCommEx> MakeTransport(bool simulation) {
  return CreateIsstTransport(nullptr, simulation, platform::Guid{}, platform::Guid{}, 0,
                             std::make_unique<AudioDspCommLogger>(nullptr, 3));
}

TEST(IsstSimulationTest, ParameterWritesAndReadsReachTheModule) {
  std::unique_ptr<IAudioDspCommEx> transport = MakeTransport(true);
  uint32_t version = 0;
  EXPECT_EQ(transport->GetParameters(zq::kParamModuleVersion, &version, 4), 0);
  EXPECT_EQ(version, 0x08130101u);

  const int32_t block[] = {(1 << 16) | zq::kParamOutputGain, 1, 0x10000000};
  EXPECT_EQ(transport->SetParameters(zq::kMultiParameterId, block, sizeof block), 0);
  int32_t gain = 0;
  EXPECT_EQ(transport->GetParameters(zq::kParamOutputGain, &gain, 4), 0);
  EXPECT_EQ(gain, 0x10000000);
  EXPECT_EQ(TheModuleImage().Words.ParamBytesReceived, 4);
}

TEST(IsstSimulationTest, ReadsAlwaysSucceedAndNeverHandOutStaleBytes) {
  std::unique_ptr<IAudioDspCommEx> transport = MakeTransport(true);
  int32_t out[3] = {-1, -1, -1};
  EXPECT_EQ(transport->GetParameters(500, out, 4), 0);  // unknown to the module
  EXPECT_EQ(out[0], 0);
  // More than the one word a read returns: the rest reads as zeros.
  EXPECT_EQ(transport->GetParameters(zq::kParamDspPlatform, out, 12), 0);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 0);
  // Beyond the block's 64000 data bytes the read is refused and the output untouched.
  out[0] = -1;
  EXPECT_EQ(transport->GetParameters(zq::kParamDspPlatform, out, 64001), kStatusInvalidArgument);
  EXPECT_EQ(out[0], -1);
}

TEST(IsstSimulationTest, ProcessAudioRunsFramesThroughTheModule) {
  std::unique_ptr<IAudioDspCommEx> transport = MakeTransport(true);
  const std::vector<int32_t> in = {0x100000 << 8, -0x100000 * 256, 0x2000 << 8, 0};
  std::vector<int32_t> out(4, 0);
  EXPECT_EQ(transport->ProcessAudio(in.data(), out.data(), 2), 0);
  EXPECT_EQ(TheModuleImage().Words.DspFrameCount, 2);
  // The defaults give the input back to within the output level's 2^-15 below 4.0.
  EXPECT_NEAR(out[0] >> 8, in[0] >> 8, 40);
  EXPECT_NEAR(out[1] >> 8, in[1] >> 8, 40);
  EXPECT_NE(out[0], 0);
  // Zero frames: two empty buffers, nothing written.
  std::vector<int32_t> untouched(4, 0x7700);
  EXPECT_EQ(transport->ProcessAudio(in.data(), untouched.data(), 0), 0);
  EXPECT_EQ(TheModuleImage().Words.DspFrameCount, 0);
  EXPECT_EQ(untouched, std::vector<int32_t>(4, 0x7700));
}

}  // namespace
}  // namespace zq::test
