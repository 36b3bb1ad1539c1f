// The module identifier overrides set the way an installer or a person sets them on
// Windows, with the system's reg tool in the 64-bit view, and read by Zelkav64.dll.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/text.h"
#include "support/child_process.h"
#include "support/test_environment.h"
#include "zelkav_library.h"

namespace zq {
namespace {

// Writes module overrides with reg.exe, runs one graph of the library, and looks for the override
// in the lines the log viewer receives. SetUp writes the logging value and starts the viewer
// before a test runs a graph, since RunApoGraph reads its result from that viewer. The two tests
// differ in the registry view they write to: 64-bit in the first, 32-bit in the second.
constexpr char kApoKey[] = "HKLM\\Software\\Quillon\\APO";
constexpr char kAcpOverride[] = "{11111111-2222-3333-4444-555555555555}";

std::string SystemTool(const char* name) {
  wchar_t folder[MAX_PATH] = {};
  GetSystemDirectoryW(folder, MAX_PATH);
  return platform::WideToUtf8(folder) + "\\" + name;
}

// reg.exe with `args`; its exit status.
int Reg(const std::vector<std::string>& args) {
  test::ChildProcess reg(SystemTool("reg.exe"), args);
  reg.ReadAvailableLines(2000);
  return reg.Wait(30000);
}

class ModuleOverrideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lib_.loaded());
    // The /f switch makes reg overwrite without asking; otherwise an existing value would leave it
    // waiting for an answer.
    ASSERT_EQ(Reg({"add", "HKLM\\Software\\Quillon\\Logging\\APO", "/v", "ZELKAV", "/t", "REG_DWORD", "/d", "0",
                   "/reg:64", "/f"}),
              0);
    viewer_ = std::make_unique<test::ChildProcess>(test::BinDir() + "/zq-logviewer", std::vector<std::string>{});
    std::string line;
    // The viewer's first line shows that it is running before a graph has anything to send.
    ASSERT_TRUE(viewer_->ReadLine(&line));
  }
  void TearDown() override {
    // Exit codes are ignored because a key may be absent, for example when no test wrote an
    // override to this view.
    Reg({"delete", kApoKey, "/reg:64", "/f"});
    Reg({"delete", "HKLM\\Software\\Quillon\\Logging", "/reg:64", "/f"});
  }
  std::vector<std::string> RunApoGraph() {
    ::testing::internal::CaptureStderr();
    // Freeing the graph at once is enough, as the lines are read from the viewer afterwards; what
    // goes to stderr meanwhile is captured and dropped.
    lib_.Free(lib_.Initialize(0, "iSST", "", nullptr, nullptr, 3));
    ::testing::internal::GetCapturedStderr();
    return viewer_->ReadAvailableLines(300);
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& tail) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
      // Only the end is compared, so a prefix on the line does not matter. The length test must
      // come first: a 5-character line against a 10-character tail would wrap the unsigned
      // subtraction.
      return l.size() >= tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0;
    });
  }

  test::ZelkavLibrary lib_;
  std::unique_ptr<test::ChildProcess> viewer_;
};

TEST_F(ModuleOverrideTest, AcpOverrideFromRegToolIsReadInThe64BitView) {
  ASSERT_EQ(Reg({"add", kApoKey, "/v", "OverrideACPModuleGUID", "/t", "REG_SZ", "/d", kAcpOverride, "/reg:64", "/f"}), 0);
  const auto lines = RunApoGraph();
  EXPECT_TRUE(Has(lines, std::string("Software\\Quillon\\APO\\OverrideACPModuleGUID = ") + kAcpOverride + "."))
      << ::testing::PrintToString(lines);
  EXPECT_FALSE(Has(lines, "OverrideISSTModuleGUID = ")) << "an absent value keeps the default";
}

TEST_F(ModuleOverrideTest, ValueInThe32BitViewIsNotAnOverride) {
  ASSERT_EQ(Reg({"add", kApoKey, "/v", "OverrideISSTModuleGUID", "/t", "REG_SZ", "/d", kAcpOverride, "/reg:32", "/f"}), 0);
  const auto lines = RunApoGraph();
  EXPECT_FALSE(lines.empty()) << "the viewer received the graph's lines";
  EXPECT_FALSE(Has(lines, "OverrideISSTModuleGUID = ")) << ::testing::PrintToString(lines);
  // TearDown clears only the 64-bit view, so this key has to be removed here.
  Reg({"delete", kApoKey, "/reg:32", "/f"});
}

}  // namespace
}  // namespace zq
