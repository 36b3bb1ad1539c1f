#include <string>

#include "diag/trace_target.h"
#include "log_viewer_fixture.h"

namespace zq {
namespace {

constexpr char kSwitchOn[] = "[HKLM\\Software\\Quillon\\Logging\\APO]\n\"ZELKAV\"=dword:00000001\n";
constexpr char kSwitchOff[] = "[HKLM\\Software\\Quillon\\Logging\\APO]\n\"ZELKAV\"=dword:00000000\n";
// Eight bytes do not fit the 4-byte read: the switch counts as off whatever they hold.
constexpr char kSwitchTooWide[] = "[HKLM\\Software\\Quillon\\Logging\\APO]\n\"ZELKAV\"=qword:0000000100000001\n";

class LogSinkTest : public test::LogViewerFixture {
 protected:
  bool Connect() { return DBG_TRACE_ConnectLogSink(&trace_, L"APO", L"ZELKAV"); }
  void TearDown() override { DBG_TRACE_CloseLogSink(&trace_); }
  CTraceFuncCallTarget trace_;
};

TEST_F(LogSinkTest, LowestServedInstanceWinsAndReceivesWholeLines) {
  auto five = StartViewer(5);
  auto three = StartViewer(3);
  ASSERT_TRUE(Connect());
  DBG_TRACE_SetName(&trace_, L"ZELKAV");
  trace_.enabled = true;
  ::testing::internal::CaptureStderr();
  DBG_TRACE_Print(&trace_, L"first\n");
  DBG_TRACE_Print(&trace_, L"second\n");
  ::testing::internal::GetCapturedStderr();
  DBG_TRACE_CloseLogSink(&trace_);
  std::string line;
  ASSERT_TRUE(three->ReadLine(&line));
  EXPECT_NE(line.find("]: first"), std::string::npos) << line;
  ASSERT_TRUE(three->ReadLine(&line));
  EXPECT_NE(line.find("]: second"), std::string::npos) << line;
  EXPECT_TRUE(five->ReadAvailableLines(100).empty());
}

struct SwitchCase {
  const char* name;
  const char* registry;
  const char* productType;
  int viewerInstance;  // -2: none
  bool expected;
};

// Test names and failure messages show the case's name, not a dump of its bytes.
inline void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

class LogSwitchTest : public LogSinkTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(LogSwitchTest, PipeThenRegistrySwitch) {
  const SwitchCase& c = GetParam();
  registry_.Write(c.registry);
  test::ScopedEnv product("ZQ_PRODUCT_TYPE", c.productType);
  std::unique_ptr<test::ChildProcess> viewer;
  if (c.viewerInstance >= -1) viewer = StartViewer(c.viewerInstance);
  EXPECT_EQ(Connect(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogSwitchTest,
    ::testing::Values(SwitchCase{"NoViewerSwitchOn", kSwitchOn, "0x30", -2, true},
                      SwitchCase{"NoViewerSwitchOff", kSwitchOff, "0x30", -2, false},
                      SwitchCase{"NoViewerNoKey", "", "0x30", -2, false},
                      SwitchCase{"NoViewerValueTooWide", kSwitchTooWide, "0x30", -2, false},
                      SwitchCase{"ViewerOnlyAboveNine", kSwitchOff, "0x30", 10, false},
                      SwitchCase{"ViewerSwitchOff", kSwitchOff, "0x30", -1, true},
                      SwitchCase{"LiteIgnoresSwitch", kSwitchOn, "0xBD", -2, false},
                      SwitchCase{"LiteWithViewer", kSwitchOff, "0xBD", -1, true},
                      SwitchCase{"FailedProductQueryReadsSwitch", kSwitchOn, "fail", -2, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zq
