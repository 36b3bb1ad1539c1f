#include <gtest/gtest.h>

#include <regex>
#include <string>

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

}  // namespace
}  // namespace zq
