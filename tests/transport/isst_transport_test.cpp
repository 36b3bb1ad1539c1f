// The iSST transport without simulation: the 73-byte parameter property and the whole
// 64004-byte block byte for byte, the read through the caller's block, the size limit,
// the logger's lines per write, nothing printed after destruction, and the trace of a
// simulation's construction.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "diag/comm_logger.h"
#include "diag/trace_fixture.h"
#include "recording_ks_control.h"
#include "transport/audio_dsp_comm_isst.h"

namespace zq::test {
namespace {

// GUIDs as laid out in memory.
const std::vector<uint8_t> kPPSetBytes = {0x37, 0xCE, 0xE9, 0xBA, 0x99, 0xAA, 0xC7, 0x4B,  // {BAE9CE37-AA99-4BC7-
                                          0x9B, 0xDF, 0x4C, 0xBF, 0x3D, 0x23, 0xE1, 0xB9};  // 9BDF-4CBF3D23E1B9}
const std::vector<uint8_t> kRenderBytes = {0x7E, 0x2F, 0x8E, 0xC1, 0x3D, 0x93, 0x65, 0x49,  // {C18E2F7E-933D-4965-
                                           0xB7, 0xD1, 0x1E, 0xEF, 0x22, 0x8D, 0x2A, 0xF3};  // B7D1-1EEF228D2AF3}
const std::vector<uint8_t> kCaptureBytes = {0xF9, 0xAB, 0x7D, 0xAA, 0xC6, 0x0D, 0x30, 0x45,  // {AA7DABF9-0DC6-4530-
                                            0xAB, 0xFD, 0xB6, 0xDE, 0xD1, 0x3C, 0x20, 0x09};  // ABFD-B6DED13C2009}
const std::vector<uint8_t> kModuleBytes = {0x92, 0xA0, 0xD8, 0x87, 0x7A, 0x04, 0x09, 0x44,  // {87D8A092-047A-4409-
                                           0x82, 0x55, 0xF0, 0x89, 0x0C, 0xF2, 0xE8, 0xDB};  // 8255-F0890CF2E8DB}
constexpr platform::Guid kModule{0x87D8A092, 0x047A, 0x4409, {0x82, 0x55, 0xF0, 0x89, 0x0C, 0xF2, 0xE8, 0xDB}};

class IsstTransportTest : public TraceFixture {
 protected:
  std::unique_ptr<AudioDspCommEx_iSST> Make(int32_t dataFlow = 0, DBG_TRACE* trace = nullptr) {
    control_.references = 2;  // the test keeps one
    auto link = std::make_unique<IsstDriverLink>();
    link->ksControl.Attach(&control_);
    link->pinId = 7;
    link->moduleId = kModule;
    link->moduleType = 2;
    link->dataFlowId = DataFlowIdOf(dataFlow);
    return std::make_unique<AudioDspCommEx_iSST>(trace, std::move(link), std::make_unique<AudioDspCommLogger>(trace, 3));
  }
  static std::vector<uint8_t> Property(uint32_t flags, const std::vector<uint8_t>& flow, uint32_t parameterId,
                                       uint8_t flag) {
    return Concat({kPPSetBytes, {3, 0, 0, 0}, Le32(flags), {7, 0, 0, 0}, {0, 0, 0, 0}, flow, {2, 0, 0, 0},
                   kModuleBytes, Le32(parameterId), {flag}});
  }

  RecordingKsControl control_;
};

TEST_F(IsstTransportTest, WriteHandsTheDriverTheWholeBlockHoweverSmallTheData) {
  auto transport = Make();
  const uint8_t data[] = {0xA1, 0xB2, 0xC3};
  EXPECT_EQ(transport->SetParameters(4096, data, sizeof data), 0);
  ASSERT_EQ(control_.calls.size(), 1u);
  EXPECT_EQ(control_.calls[0].property, Property(2, kRenderBytes, 4096, 0));
  ASSERT_EQ(control_.calls[0].dataLength, 64004u);
  std::vector<uint8_t> expected(64004, 0);
  const std::vector<uint8_t> head = {3, 0, 0, 0, 0xA1, 0xB2, 0xC3};
  std::copy(head.begin(), head.end(), expected.begin());
  EXPECT_EQ(control_.calls[0].data, expected);
}

TEST_F(IsstTransportTest, ReadUsesTheCallersBlockAndCopiesNoMoreThanAsked) {
  auto transport = Make();
  control_.answer = [](uint8_t* data, uint32_t length) {
    ASSERT_EQ(length, 64004u);
    const std::vector<uint8_t> answer = {0x00, 0x01, 0, 0, 0x08, 0x13, 0x01, 0x01, 0x99, 0x99};  // size 256
    std::copy(answer.begin(), answer.end(), data);
  };
  uint8_t out[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(transport->GetParameters(8, out, 4), 0);
  ASSERT_EQ(control_.calls.size(), 1u);
  EXPECT_EQ(control_.calls[0].property, Property(1, kRenderBytes, 8, 0));
  EXPECT_EQ(std::vector<uint8_t>(control_.calls[0].data.begin(), control_.calls[0].data.begin() + 8),
            (std::vector<uint8_t>{4, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{0x08, 0x13, 0x01, 0x01, 0xEE, 0xEE}));

  // The flag byte of a direct module read travels at offset 72.
  PPParameterBlock block{};
  block.size = 4;
  EXPECT_EQ(transport->GetModuleParameter(&block, 9, 0x5C), 0);
  EXPECT_EQ(control_.calls[1].property, Property(1, kRenderBytes, 9, 0x5C));
}

TEST_F(IsstTransportTest, CaptureLinkCarriesTheCaptureFlowIdInEveryParameterMessage) {
  auto transport = Make(1);
  int32_t value = 0;
  transport->SetParameters(31, &value, 4);
  transport->GetParameters(31, &value, 4);
  ASSERT_EQ(control_.calls.size(), 2u);
  EXPECT_EQ(control_.calls[0].property, Property(2, kCaptureBytes, 31, 0));
  EXPECT_EQ(control_.calls[1].property, Property(1, kCaptureBytes, 31, 0));
}

TEST_F(IsstTransportTest, SizesBeyondTheBlockAndMissingBuffersAreRefusedBeforeAnythingIsSent) {
  auto transport = Make();
  std::vector<uint8_t> data(64001, 1);
  EXPECT_EQ(transport->SetParameters(1, data.data(), 64000), 0);
  EXPECT_EQ(transport->SetParameters(1, data.data(), 64001), kStatusInvalidArgument);
  EXPECT_EQ(transport->GetParameters(1, data.data(), 64001), kStatusInvalidArgument);
  EXPECT_EQ(transport->SetParameters(1, nullptr, 4), kStatusPointer);
  EXPECT_EQ(transport->GetParameters(1, nullptr, 4), kStatusPointer);
  EXPECT_EQ(control_.calls.size(), 1u);
  EXPECT_EQ(data[0], 1);
}

TEST_F(IsstTransportTest, DriverFailuresComeBackUnchangedAndLeaveTheOutputAlone) {
  auto transport = Make();
  control_.result = static_cast<int32_t>(0x80070492);
  control_.answer = [](uint8_t* data, uint32_t) { data[4] = 0x77; };
  uint8_t out[4] = {9, 9, 9, 9};
  EXPECT_EQ(transport->GetParameters(1, out, 4), static_cast<int32_t>(0x80070492));
  EXPECT_EQ(out[0], 9);
  EXPECT_EQ(transport->SetParameters(1, out, 4), static_cast<int32_t>(0x80070492));
  const int32_t frames[2] = {1, 2};
  int32_t outFrames[2] = {5, 5};
  EXPECT_EQ(transport->ProcessAudio(frames, outFrames, 1), 0);
  EXPECT_EQ(outFrames[0], 5);
}

TEST_F(IsstTransportTest, EachWriteLogsItsIdSizePinTypeAndModuleAndNothingAfterDestruction) {
  auto transport = Make(0, &trace_);
  transport->SetLogTarget(&trace_);
  const uint8_t data[12] = {};
  StartCapture();
  transport->SetParameters(4096, data, sizeof data);
  EXPECT_EQ(StopCapture(), Prefix() + "Setting parameter data...\n" + Prefix() + "4096, 12, 7, 2\n" + Prefix() +
                               "{87d8a092-047a-4409-8255-f0890cf2e8db\n");
  EXPECT_EQ(control_.references, 2u);
  StartCapture();
  transport.reset();
  EXPECT_EQ(StopCapture(), "");
  EXPECT_EQ(control_.references, 1u);
}

TEST_F(IsstTransportTest, SimulationConstructionTracesBothScopesAndTheModuleCreationAndNoLink) {
  StartCapture();
  {
    AudioDspCommEx_iSST transport(&trace_, true, kModule, platform::Guid{}, 0,
                                  std::make_unique<AudioDspCommLogger>(&trace_, 3));
    EXPECT_NE(transport.Simulated().Module(), nullptr);
    EXPECT_EQ(transport.Link(), nullptr);  // the simulation never searches the driver
  }
  EXPECT_EQ(StopCapture(), Prefix() + "{ AudioDspCommEx()\n" + Prefix() + "} AudioDspCommEx()\n" + Prefix() +
                               "{ AudioDspCommEx_iSST()\n" + Prefix(2) + "Creating DSP module simulation...\n" +
                               Prefix(2) + "Done.\n" + Prefix() + "} AudioDspCommEx_iSST()\n");
}

TEST_F(IsstTransportTest, ALinkWithoutAControlFailsAsASearchThatFoundNothing) {
  try {
    AudioDspCommEx_iSST transport(nullptr, std::make_unique<IsstDriverLink>(), std::make_unique<AudioDspCommLogger>(nullptr, 3));
    ADD_FAILURE() << "constructed without a control";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Loading done, failed to find PP module!");
  }
}

}  // namespace
}  // namespace zq::test
