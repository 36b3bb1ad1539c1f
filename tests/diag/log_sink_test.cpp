#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <thread>
#include <string>
#include <vector>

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

// A viewer that stops reading (a paused console window) fills the pipe. Lines it does
// not take in time are dropped and counted instead of holding the caller; once it reads
// again the next line comes after one line with the count, with the same prefix.
TEST_F(LogSinkTest, StalledViewerCostsDroppedLinesNotAHeldCallerAndHearsTheCountWhenItReadsAgain) {
  const std::string pause = pipes_.File("paused");
  std::ofstream(pause).put('\n');
  auto viewer = StartViewer(0, pause);
  ASSERT_TRUE(Connect());
  DBG_TRACE_SetName(&trace_, L"ZELKAV");
  trace_.enabled = true;
  ::testing::internal::CaptureStderr();
  using Clock = std::chrono::steady_clock;
  int next = 0;
  Clock::duration slowest{};
  auto print = [&] {
    const auto start = Clock::now();
    DBG_TRACE_Print(&trace_, L"line %i\n", next++);
    slowest = std::max(slowest, Clock::now() - start);
  };
  while (trace_.droppedLines == 0 && next < 200000) print();
  ASSERT_GT(trace_.droppedLines, 0u) << "the pipe never filled";
  const int firstDropped = next - 1;
  for (int i = 0; i < 1000; ++i) print();
  // A held write would stay in the call until the viewer reads: seconds, here forever.
  EXPECT_LT(slowest, std::chrono::milliseconds(500));
  EXPECT_EQ(trace_.droppedLines, 1001u);

  std::remove(pause.c_str());
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (trace_.droppedLines != 0 && Clock::now() < deadline) {
    print();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(trace_.droppedLines, 0u) << "the viewer never took a line again";
  const int resumedAt = next - 1;
  print();
  ::testing::internal::GetCapturedStderr();
  DBG_TRACE_CloseLogSink(&trace_);

  std::vector<std::string> lines;
  std::string line;
  while (viewer->ReadLine(&line, 2000)) {
    lines.push_back(line);
    if (line.find("line " + std::to_string(resumedAt + 1)) != std::string::npos) break;
  }
  ASSERT_EQ(lines.size(), static_cast<size_t>(firstDropped) + 3);
  const std::regex numbered(R"(ZELKAV\[\d+:\d+\]: line (\d+))");
  std::smatch match;
  for (int i = 0; i < firstDropped; ++i) {
    ASSERT_TRUE(std::regex_match(lines[i], match, numbered)) << lines[i];
    ASSERT_EQ(std::stoi(match[1]), i) << "a line before the stall is missing or out of order";
  }
  const std::string prefix = lines[0].substr(0, lines[0].find(": ") + 2);
  EXPECT_EQ(lines[firstDropped], prefix + std::to_string(resumedAt - firstDropped) +
                                     " log lines dropped: the log viewer did not read them in time.");
  EXPECT_EQ(lines[firstDropped + 1], prefix + "line " + std::to_string(resumedAt));
  EXPECT_EQ(lines[firstDropped + 2], prefix + "line " + std::to_string(resumedAt + 1));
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
