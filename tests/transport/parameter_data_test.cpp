// The raw parameter transfers behind the DSPUAPI exports: which transport a selector
// builds, how GUID strings are taken, what is refused before any search, and the
// failure text on standard output when no transport is built.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "diag/comm_logger.h"
#include "recording_ks_control.h"
#include "transport/audio_dsp_comm_acp.h"
#include "transport/audio_dsp_comm_isst.h"
#include "transport/parameter_data.h"
#include "transport/transport_factory.h"

namespace zq::test {
namespace {

constexpr wchar_t kModuleText[] = L"{87D8A092-047A-4409-8255-F0890CF2E8DB}";
constexpr platform::Guid kModule{0x87D8A092, 0x047A, 0x4409, {0x82, 0x55, 0xF0, 0x89, 0x0C, 0xF2, 0xE8, 0xDB}};
constexpr platform::Guid kEndpoint{0x0A1B2C3D, 0x4E5F, 0x6071, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}};

// Installs a construction that records the request and builds the real transport on a
// recording control, or fails with `failure`.
class ParameterDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTransportConstructor([this](const TransportRequest& request, std::unique_ptr<AudioDspCommLogger> logger)
                                -> std::unique_ptr<IAudioDspCommEx> {
      requests_.push_back(request);
      if (failure_) throw std::runtime_error(*failure_);
      control_.AddRef();
      if (request.kind == TransportKind::Acp) {
        platform::TopologyRef<platform::KsControl> ref;
        ref.Attach(&control_);
        return std::make_unique<AudioDspCommEx_ACP>(request.trace, std::move(ref), std::move(logger));
      }
      auto link = std::make_unique<IsstDriverLink>();
      link->ksControl.Attach(&control_);
      return std::make_unique<AudioDspCommEx_iSST>(request.trace, std::move(link), std::move(logger));
    });
  }
  void TearDown() override {
    SetTransportConstructor(nullptr);
    EXPECT_EQ(control_.references, 1u);  // every transport released its control
  }

  RecordingKsControl control_;
  std::vector<TransportRequest> requests_;
  std::optional<std::string> failure_;
};

TEST_F(ParameterDataTest, SelectorZeroBuildsTheIsstTransportAndAnyOtherTheAcp) {
  const struct {
    int32_t selector;
    TransportKind kind;
  } cases[] = {{0, TransportKind::Isst}, {1, TransportKind::Acp}, {2, TransportKind::Acp}, {-1, TransportKind::Acp}};
  const uint32_t value = 0x01020304;
  for (const auto& c : cases) {
    requests_.clear();
    EXPECT_EQ(SendParameterData(c.selector, kModuleText, nullptr, 31, &value, 4), 0) << c.selector;
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].kind, c.kind) << c.selector;
    EXPECT_EQ(requests_[0].moduleId, kModule);
    EXPECT_TRUE(requests_[0].endpointId.IsZero());  // no endpoint string: any endpoint
    EXPECT_FALSE(requests_[0].simulation);           // the iSST path always searches the driver
    EXPECT_EQ(requests_[0].trace, nullptr);
    EXPECT_EQ(requests_[0].dataFlow, 0);
  }
  EXPECT_EQ(control_.calls.size(), 4u);
}

TEST_F(ParameterDataTest, EndpointStringNamesTheEndpoint) {
  uint8_t out[4] = {};
  EXPECT_EQ(ReceiveParameterData(1, kModuleText, L"{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}", 8, out, 4), 0);
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].endpointId, kEndpoint);
}

TEST_F(ParameterDataTest, AcpLimitAndExactReadThroughTheTransfers) {
  std::vector<uint8_t> data(70000, 0x33);
  EXPECT_EQ(SendParameterData(1, kModuleText, nullptr, 2, data.data(), 4093), 111);
  EXPECT_EQ(ReceiveParameterData(1, kModuleText, nullptr, 2, data.data(), 70000), 111);
  EXPECT_TRUE(control_.calls.empty());  // the driver saw nothing
  EXPECT_EQ(data[0], 0x33);

  control_.answer = [](uint8_t* block, uint32_t) {
    for (int i = 4; i < 4096; ++i) block[i] = static_cast<uint8_t>(i);
  };
  uint8_t out[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(ReceiveParameterData(1, kModuleText, nullptr, 2, out, 5), 0);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{4, 5, 6, 7, 8, 0xEE}));
}

TEST_F(ParameterDataTest, IsstSizesAboveTheBlockAreRefusedBeforeAnythingIsSent) {
  std::vector<uint8_t> data(64001, 0x44);
  EXPECT_EQ(SendParameterData(0, kModuleText, nullptr, 2, data.data(), 64001), kStatusInvalidArgument);
  EXPECT_EQ(ReceiveParameterData(0, kModuleText, nullptr, 2, data.data(), 64001), kStatusInvalidArgument);
  EXPECT_TRUE(control_.calls.empty());
  EXPECT_EQ(data[0], 0x44);
}

TEST_F(ParameterDataTest, BadArgumentsAreRefusedBeforeAnySearchAndQuietly) {
  ::testing::internal::CaptureStdout();
  uint8_t out[4] = {9, 9, 9, 9};
  const wchar_t* badTexts[] = {nullptr, L"", L"87D8A092-047A-4409-8255-F0890CF2E8DB", L"{87D8A092-047A-4409-8255-F0890CF2E8D}",
                               L"{87D8A092-047A-4409-8255-F0890CF2E8DBX}", L"{87D8A092_047A-4409-8255-F0890CF2E8DB}",
                               L"{87D8A09G-047A-4409-8255-F0890CF2E8DB}"};
  for (const wchar_t* bad : badTexts) {
    EXPECT_EQ(SendParameterData(0, bad, nullptr, 1, out, 4), kNoDspTransport);
    EXPECT_EQ(ReceiveParameterData(1, bad, nullptr, 1, out, 4), kNoDspTransport);
    if (bad) {  // a malformed endpoint never widens to "any endpoint"
      EXPECT_EQ(SendParameterData(1, kModuleText, bad, 1, out, 4), kNoDspTransport);
    }
  }
  EXPECT_EQ(SendParameterData(1, kModuleText, nullptr, 1, nullptr, 4), kStatusPointer);
  EXPECT_EQ(ReceiveParameterData(0, kModuleText, nullptr, 1, nullptr, 4), kStatusPointer);
  EXPECT_TRUE(requests_.empty());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(out[0], 9);
  // An empty block needs no buffer.
  EXPECT_EQ(SendParameterData(1, kModuleText, nullptr, 1, nullptr, 0), 0);
  EXPECT_EQ(control_.calls.size(), 1u);
}

TEST_F(ParameterDataTest, AFailedConstructionPrintsItsTextAndLeavesTheOutputAlone) {
  const char* texts[] = {"Loading error!", "Loading done, failed to find PP module!", "ACP was not found!"};
  for (const char* text : texts) {
    failure_ = text;
    uint8_t out[4] = {9, 9, 9, 9};
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(ReceiveParameterData(1, kModuleText, nullptr, 1, out, 4), kNoDspTransport);
    EXPECT_EQ(SendParameterData(0, kModuleText, nullptr, 1, out, 4), kNoDspTransport);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string(text) + "\n" + text + "\n");
    EXPECT_EQ(out[0], 9);
  }
  EXPECT_TRUE(control_.calls.empty());
}

TEST(CreateDspTransportTest, OutIsNullOnFailureAndHoldsTheTransportOnSuccess) {
  std::unique_ptr<IAudioDspCommEx> transport;
  EXPECT_EQ(CreateDspTransport(std::make_unique<AudioDspCommLogger>(nullptr, 3), 0, L"{bad}", nullptr, transport),
            kNoDspTransport);
  EXPECT_EQ(transport, nullptr);
  SetTransportConstructor([](const TransportRequest&, std::unique_ptr<AudioDspCommLogger> logger) {
    return std::unique_ptr<IAudioDspCommEx>(
        new AudioDspCommEx_iSST(nullptr, true, platform::Guid{}, platform::Guid{}, 0, std::move(logger)));
  });
  EXPECT_EQ(CreateDspTransport(std::make_unique<AudioDspCommLogger>(nullptr, 3), 0, kModuleText, nullptr, transport), 0);
  EXPECT_NE(transport, nullptr);
  SetTransportConstructor(nullptr);
}

}  // namespace
}  // namespace zq::test
