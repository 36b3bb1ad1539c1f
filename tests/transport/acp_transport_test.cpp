// The ACP transport's messages byte for byte, its size limit in both directions, the
// read's copy of exactly the requested bytes, and its failure texts.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "diag/comm_logger.h"
#include "diag/trace_fixture.h"
#include "recording_ks_control.h"
#include "transport/audio_dsp_comm_acp.h"

namespace zq::test {
namespace {

// {8207FCBD-C81A-441B-96B5-4A0CF08665AD} and {2C7DB080-64DF-428C-9A56-9EBAB64FCAA2} as laid out in memory.
const std::vector<uint8_t> kAcpSetBytes = {0xBD, 0xFC, 0x07, 0x82, 0x1A, 0xC8, 0x1B, 0x44,
                                           0x96, 0xB5, 0x4A, 0x0C, 0xF0, 0x86, 0x65, 0xAD};
const std::vector<uint8_t> kAcpModuleBytes = {0x80, 0xB0, 0x7D, 0x2C, 0xDF, 0x64, 0x8C, 0x42,
                                              0x9A, 0x56, 0x9E, 0xBA, 0xB6, 0x4F, 0xCA, 0xA2};

class AcpTransportTest : public TraceFixture {
 protected:
  std::unique_ptr<AudioDspCommEx_ACP> Make(DBG_TRACE* trace = nullptr) {
    control_.references = 2;  // the test keeps one
    platform::TopologyRef<platform::KsControl> ref;
    ref.Attach(&control_);
    return std::make_unique<AudioDspCommEx_ACP>(trace, std::move(ref),
                                                std::make_unique<AudioDspCommLogger>(trace, 3));
  }
  static std::vector<uint8_t> Property(uint32_t flags, uint32_t parameterId) {
    return Concat({kAcpSetBytes, {0, 0, 0, 0}, Le32(flags), kAcpModuleBytes, {2, 0, 0, 0}, Le32(parameterId)});
  }

  RecordingKsControl control_;
};

TEST_F(AcpTransportTest, WriteSendsTheParameterPropertyAndTheWholeDataBlock) {
  auto transport = Make();
  const uint8_t data[] = {0x11, 0x22, 0x33, 0x44, 0x55};
  EXPECT_EQ(transport->SetParameters(0x1000, data, sizeof data), 0);
  ASSERT_EQ(control_.calls.size(), 1u);
  EXPECT_EQ(control_.calls[0].property, Property(2, 0x1000));
  ASSERT_EQ(control_.calls[0].dataLength, 4096u);
  std::vector<uint8_t> expected(4096, 0);
  const std::vector<uint8_t> head = {5, 0, 0, 0, 0x11, 0x22, 0x33, 0x44, 0x55};
  std::copy(head.begin(), head.end(), expected.begin());
  EXPECT_EQ(control_.calls[0].data, expected);
}

TEST_F(AcpTransportTest, DataLimitIs4092BytesInBothDirectionsAndNothingIsSentBeyondIt) {
  auto transport = Make();
  std::vector<uint8_t> data(4093, 0x5A);
  EXPECT_EQ(transport->SetParameters(7, data.data(), 4092), 0);
  ASSERT_EQ(control_.calls.size(), 1u);
  EXPECT_EQ(control_.calls[0].data[0], 0xFC);  // 4092 = 0x0FFC
  EXPECT_EQ(control_.calls[0].data[1], 0x0F);
  EXPECT_EQ(control_.calls[0].data[4095], 0x5A);

  // Whatever the size beyond the limit, also beyond the iSST block: 111, nothing sent.
  std::vector<uint8_t> large(70000, 0x5A);
  for (const uint32_t size : {4093u, 64000u, 64001u, 70000u}) {
    EXPECT_EQ(transport->SetParameters(7, large.data(), size), 111) << size;
    EXPECT_EQ(transport->GetParameters(7, large.data(), size), 111) << size;
  }
  EXPECT_EQ(control_.calls.size(), 1u);
  EXPECT_EQ(large[0], 0x5A);
}

TEST_F(AcpTransportTest, ReadCopiesExactlyTheRequestedBytesWhateverTheDriverAnswers) {
  auto transport = Make();
  control_.answer = [](uint8_t* data, uint32_t length) {
    ASSERT_EQ(length, 4096u);
    const std::vector<uint8_t> answer = {0xFF, 0xFF, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};  // size field 65535
    std::copy(answer.begin(), answer.end(), data);
  };
  uint8_t out[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(transport->GetParameters(0x2A, out, 6), 0);
  ASSERT_EQ(control_.calls.size(), 1u);
  EXPECT_EQ(control_.calls[0].property, Property(1, 0x2A));
  std::vector<uint8_t> sent(4096, 0);
  sent[0] = 6;
  EXPECT_EQ(control_.calls[0].data, sent);  // the requested size, zero data
  const uint8_t expected[8] = {1, 2, 3, 4, 5, 6, 0xEE, 0xEE};
  EXPECT_EQ(std::vector<uint8_t>(out, out + 8), std::vector<uint8_t>(expected, expected + 8));

  // The block a caller hands in keeps its requested size.
  PPParameterBlock block;
  block.size = 3;
  EXPECT_EQ(transport->GetModuleParameter(&block, 0x2A, 0), 0);
  EXPECT_EQ(block.size, 3u);
}

TEST_F(AcpTransportTest, DriverFailuresComeBackUnchangedAndLeaveTheOutputAlone) {
  auto transport = Make();
  control_.result = static_cast<int32_t>(0x80070490);
  control_.answer = [](uint8_t* data, uint32_t) { data[4] = 0x77; };
  uint8_t out[4] = {9, 9, 9, 9};
  EXPECT_EQ(transport->GetParameters(1, out, 4), static_cast<int32_t>(0x80070490));
  EXPECT_EQ(out[0], 9);
  EXPECT_EQ(transport->SetParameters(1, out, 4), static_cast<int32_t>(0x80070490));
  EXPECT_EQ(transport->SetParameters(1, nullptr, 4), kStatusPointer);
  EXPECT_EQ(transport->GetParameters(1, nullptr, 4), kStatusPointer);
  EXPECT_EQ(control_.calls.size(), 2u);
}

TEST_F(AcpTransportTest, ProcessAudioLeavesTheFramesToTheDsp) {
  auto transport = Make();
  const int32_t in[4] = {1, 2, 3, 4};
  int32_t out[4] = {7, 7, 7, 7};
  EXPECT_EQ(transport->ProcessAudio(in, out, 2), 0);
  EXPECT_EQ(std::vector<int32_t>(out, out + 4), std::vector<int32_t>(4, 7));
  EXPECT_TRUE(control_.calls.empty());
}

TEST_F(AcpTransportTest, TracesEachMessageAndReleasesTheControlOnDestruction) {
  auto transport = Make(&trace_);
  std::vector<uint8_t> data(4093, 0);
  StartCapture();
  transport->SetParameters(5, data.data(), 4);
  transport->SetParameters(5, data.data(), 4093);
  transport->GetParameters(6, data.data(), 4);
  control_.result = -5;
  transport->SetParameters(5, data.data(), 4);
  transport->GetParameters(6, data.data(), 4);
  EXPECT_EQ(StopCapture(), Prefix() + "Sent parameter with ID 5 to ACP.\n" + Prefix() +
                               "Failed to send parameter to ACP. Parameter data is too big (4093 bytes).\n" + Prefix() +
                               "Received parameter with ID 6 from ACP.\n" + Prefix() +
                               "Failed to send parameter to ACP with error -5.\n" + Prefix() +
                               "Failed to receive parameter from ACP with error -5.\n");
  EXPECT_EQ(control_.references, 2u);
  transport.reset();
  EXPECT_EQ(control_.references, 1u);
}

TEST_F(AcpTransportTest, WithoutAControlConstructionFailsWithItsText) {
  StartCapture();
  try {
    AudioDspCommEx_ACP transport(&trace_, platform::TopologyRef<platform::KsControl>{},
                                 std::make_unique<AudioDspCommLogger>(&trace_, 3));
    ADD_FAILURE() << "constructed without a control";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "ACP was not found!");
  }
  // The text also went through the logger, inside the constructor's scope.
  const std::string out = StopCapture();
  EXPECT_NE(out.find(Prefix(2) + "ACP was not found!\n"), std::string::npos) << out;
  EXPECT_NE(out.find("{ AudioDspCommEx_ACP"), std::string::npos) << out;
}

}  // namespace
}  // namespace zq::test
