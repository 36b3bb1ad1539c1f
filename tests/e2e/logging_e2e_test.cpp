#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "platform/threading.h"
#include "support/child_process.h"
#include "support/log_viewer.h"
#include "support/test_environment.h"
#include "zelkav_library.h"

namespace zq {
namespace {

class LoggingEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lib_.loaded());
    viewer_ = test::StartLogViewer(0);
    ASSERT_FALSE(HasFailure());
  }
  // Everything the viewer printed for one graph's life.
  std::vector<std::string> RunGraph(int32_t hostType) {
    ::testing::internal::CaptureStderr();
    void* graph = lib_.Initialize(0, "iSST", "presetver:1", nullptr, nullptr, hostType);
    lib_.Free(graph);
    ::testing::internal::GetCapturedStderr();
    return viewer_->ReadAvailableLines(300);
  }

  test::TempDir pipes_;
  test::ScopedEnv pipeDir_{"ZQ_PIPE_DIR", pipes_.path()};
  test::TestRegistry registry_{"[HKLM\\Software\\Quillon\\Logging\\APO]\n\"ZELKAV\"=dword:00000001\n"};
  test::ZelkavLibrary lib_;
  std::unique_ptr<test::ChildProcess> viewer_;
};

TEST_F(LoggingEndToEndTest, ApoHostSendsItsScopesToTheViewer) {
  const std::vector<std::string> lines = RunGraph(3);
  ASSERT_GE(lines.size(), 8u);
  std::smatch match;
  ASSERT_TRUE(std::regex_match(lines[0], match, std::regex(R"(ZELKAV\[(\d+):(\d+)\]: \{ ZQDSPAPI_Initialize\(\))")))
      << lines[0];
  EXPECT_EQ(std::stoul(match[2]), platform::CurrentThreadId());
  const std::string prefix = "ZELKAV[" + match[1].str() + ":" + match[2].str() + "]: ";
  const std::vector<std::string> expected = {
      prefix + "{ ZQDSPAPI_Initialize()",
      prefix + "  Hardware = 0, PlatformName = iSST, CommandLine = presetver:1, HostType = 3.",
      prefix + "  HiFi2Platform_iSST selected.",
      prefix + "  Loading ZQCOMN64.dll ...",
      prefix + "  Initializing DLL entry points ...",
      prefix + "  Done.",
      prefix + "} ZQDSPAPI_Initialize()",
      prefix + "{ ZQDSPAPI_Free()",
      prefix + "  { HiFi2_Board_Free()",
      prefix + "    Platform = 1, HostType = 3",
      prefix + "    Not initialized!",
      prefix + "  } HiFi2_Board_Free()",
      prefix + "} ZQDSPAPI_Free()",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(LoggingEndToEndTest, OtherHostsNeverLogWhateverTheSwitchAndViewerSay) {
  EXPECT_TRUE(RunGraph(2).empty());
  EXPECT_TRUE(RunGraph(4).empty());
}

// A viewer that stops reading while an APO host logs: no export waits on it, and when
// it reads again it gets the count of what it missed, then the lines from then on.
TEST(StalledLogViewerTest, ExportsReturnWhileItStallsAndItHearsTheDropCountWhenItReadsAgain) {
  test::TempDir pipes;
  test::ScopedEnv pipeDir{"ZQ_PIPE_DIR", pipes.path()};
  test::TestRegistry registry;
  test::ZelkavLibrary lib;
  ASSERT_TRUE(lib.loaded());
  const std::string pause = pipes.File("paused");
  std::ofstream(pause).put('\n');
  auto viewer = test::StartLogViewer(0, pause);
  ASSERT_FALSE(::testing::Test::HasFailure());

  ::testing::internal::CaptureStderr();
  void* graph = lib.Initialize(0, "iSST", "", nullptr, nullptr, ZQDSPAPI_HOST_APO);
  ASSERT_NE(graph, nullptr);
  lib.CreateComponent(graph, 0, 0, 48000, 48000);
  const float on = 1.0f;
  auto setParameter = [&] {
    lib.SetParameter(graph, 0, ZQ_IMMERSIVE_ENABLE, 0, reinterpret_cast<const uint8_t*>(&on), sizeof on);
  };
  using Clock = std::chrono::steady_clock;
  Clock::duration slowest{};
  // Far more lines than the pipe holds: two scope lines per call.
  for (int i = 0; i < 5000; ++i) {
    const auto start = Clock::now();
    setParameter();
    slowest = std::max(slowest, Clock::now() - start);
  }
  EXPECT_LT(slowest, std::chrono::milliseconds(500)) << "an export waited on the stalled viewer";

  std::remove(pause.c_str());
  std::vector<std::string> lines;
  std::string line;
  // The notice takes the prefix of the line it comes before, indentation included.
  const std::regex notice(R"(ZELKAV\[\d+:\d+\]: +(\d+) log lines dropped: the log viewer did not read them in time\.)");
  std::smatch match;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  int dropped = -1;
  while (dropped < 0 && Clock::now() < deadline) {
    setParameter();
    while (viewer->ReadLine(&line, 20)) {
      lines.push_back(line);
      if (std::regex_match(line, match, notice)) dropped = std::stoi(match[1]);
    }
  }
  ASSERT_GT(dropped, 0) << "no drop count reached the viewer";
  // Every line before and after the notice is a whole line of the library's form.
  const std::regex whole(R"(ZELKAV\[\d+:\d+\]: .*)");
  for (const std::string& l : lines) EXPECT_TRUE(std::regex_match(l, whole)) << l;
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return std::regex_match(l, notice); }), 1);
  lib.DisposeComponent(graph, 0, 0);
  lib.Free(graph);
  ::testing::internal::GetCapturedStderr();
  while (viewer->ReadLine(&line, 300)) lines.push_back(line);
  EXPECT_EQ(lines.back(), lines[0].substr(0, lines[0].find(": ") + 2) + "} ZQDSPAPI_Free()")
      << "the lines after the notice did not reach the viewer";
}

}  // namespace
}  // namespace zq
