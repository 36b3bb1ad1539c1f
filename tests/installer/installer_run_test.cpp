// The installer end to end: the built Tarnwick and the configuration tool stand-ins
// are copied into a program folder whose path holds a space, and Tarnwick runs as its
// own process against a temporary Windows directory and a fixture SMBIOS table.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <thread>
#include <utility>

#include "installer/configuration_install.h"
#include "platform/installer_shell.h"
#include "platform/text.h"
#include "smbios_fixtures.h"
#include "support/child_process.h"
#include "support/test_environment.h"

namespace zq::installer {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

#if defined(_WIN32)
// A twin of Tarnwick.exe whose Windows directory and SMBIOS table come from the test
// (tests/windows); a 64-bit process, so it starts the 64-bit tool only.
constexpr const char* kBuiltInstaller = "TarnwickUnderTest.exe";
constexpr const char* kInstallerName = "Tarnwick.exe";
constexpr const char* kWindowsBitnesses[] = {"64"};
// A name with a drive colon is no file name on Windows ("C:x.cfg" would name a stream
// of the file "C", and "C:x" alone a folder on drive C:): nothing to plant.
constexpr bool CanPlant(std::string_view name) { return name.find(':') == std::string_view::npos; }
#else
constexpr const char* kBuiltInstaller = "Tarnwick";
constexpr const char* kInstallerName = "Tarnwick";
constexpr const char* kWindowsBitnesses[] = {"64", "32"};
constexpr bool CanPlant(std::string_view) { return true; }
#endif

void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class InstallerRun : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(programDir_);
    fs::create_directories(windowsDir_);
    fs::create_directories(smbiosDir_);
    for (const auto& [built, name] : {std::pair{kBuiltInstaller, kInstallerName}, std::pair{"VXCfg64.exe", "VXCfg64.exe"},
                                      std::pair{"VXCfg32.exe", "VXCfg32.exe"}}) {
      fs::copy_file(fs::path(test::BinDir()) / built, programDir_ / name);
      fs::permissions(programDir_ / name, fs::perms::owner_all);
    }
  }

  // A table whose OEM string 16 is `model`.
  void SetModel(const std::string& model) {
    std::vector<std::string> strings = test::NumberedStrings(20);
    strings[15] = model;
    const test::Bytes table = test::OemStructure(0x0B00, 20, strings);
    std::ofstream(smbiosDir_ / "DMI", std::ios::binary)
        .write(reinterpret_cast<const char*>(table.data()), static_cast<std::streamsize>(table.size()));
  }

  // Runs the installer to its end; returns its exit status.
  int RunInstaller() {
    test::ChildProcess installer((programDir_ / kInstallerName).string(), {});
    return installer.started() ? installer.Wait(10000) : -1;
  }

  // The stand-in's record lines once `count` have arrived (or what there is after 10 s).
  std::vector<std::string> ToolStarts(size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::vector<std::string> lines;
    while ((lines = test::ReadLines(record_.string())).size() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
    return lines;
  }

  // Nothing was started: the installer has ended, and a tool it had started would
  // have recorded itself within the grace time.
  void ExpectNoToolStarted() {
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(fs::exists(record_)) << test::ReadFile(record_.string());
  }

  fs::path Target() const { return windowsDir_ / "VXSpkrEQ.cfg"; }

  test::TempDir root_;
  const fs::path programDir_ = fs::path(root_.path()) / "Program Files" / "Speaker EQ";
  const fs::path windowsDir_ = fs::path(root_.path()) / "Windows";
  const fs::path smbiosDir_ = fs::path(root_.path()) / "smbios";
  const fs::path record_ = fs::path(root_.path()) / "vxcfg-starts.txt";
  test::ScopedEnv windowsEnv_{"ZQ_WINDOWS_DIR", windowsDir_.string()};
  test::ScopedEnv smbiosEnv_{"ZQ_SMBIOS_DIR", smbiosDir_.string()};
  test::ScopedEnv recordEnv_{"VXCFG_RECORD", record_.string()};
};

TEST_F(InstallerRun, CopiesTheModelsFileAndStartsTheToolOfTheWindowsBitnessOnce) {
  for (const char* bits : kWindowsBitnesses) {
    SCOPED_TRACE(bits);
    fs::remove(Target());
    fs::remove(record_);
    test::ScopedEnv bitness("ZQ_WINDOWS_BITS", bits);
    SetModel("ABC-15");
    WriteText(programDir_ / "ABC-15.cfg", "equaliser settings\n");
    WriteText(programDir_ / "XYZ-14.cfg", "other model\n");

    EXPECT_EQ(RunInstaller(), 0);
    EXPECT_EQ(test::ReadFile(Target().string()), "equaliser settings\n");
    const std::vector<std::string> starts = ToolStarts(1);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0], "VXCfg" + std::string(bits) + "\t" + programDir_.string() + "\t/File:VXCfgInstall.ini");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(test::ReadLines(record_.string()).size(), 1u);
  }
}

TEST_F(InstallerRun, ExistingTargetIsLeftAloneAndNothingStarts) {
  SetModel("ABC-15");
  WriteText(programDir_ / "ABC-15.cfg", "new settings\n");
  WriteText(Target(), "installed before\n");
  EXPECT_EQ(RunInstaller(), 0);
  EXPECT_EQ(test::ReadFile(Target().string()), "installed before\n");
  ExpectNoToolStarted();
}

TEST_F(InstallerRun, MissingSourceCopiesNothingAndStartsNothing) {
  SetModel("ABC-15");
  EXPECT_EQ(RunInstaller(), 0);
  EXPECT_FALSE(fs::exists(Target()));
  ExpectNoToolStarted();
}

TEST_F(InstallerRun, WithoutTableOrModelStringNothingHappens) {
  WriteText(programDir_ / ".cfg", "a file an empty model name would pick\n");
  EXPECT_EQ(RunInstaller(), 0);  // no DMI file at all
  const test::Bytes fewStrings = test::OemStructure(0x0B00, 5, test::NumberedStrings(5));
  std::ofstream(smbiosDir_ / "DMI", std::ios::binary)
      .write(reinterpret_cast<const char*>(fewStrings.data()), static_cast<std::streamsize>(fewStrings.size()));
  EXPECT_EQ(RunInstaller(), 0);  // string 16 absent
  EXPECT_FALSE(fs::exists(Target()));
  ExpectNoToolStarted();
}

TEST_F(InstallerRun, WithoutWindowsDirectoryItRefusesToRun) {
  test::ScopedEnv noWindowsDirectory("ZQ_WINDOWS_DIR", nullptr);
  SetModel("ABC-15");
  WriteText(programDir_ / "ABC-15.cfg", "settings\n");
  EXPECT_EQ(RunInstaller(), 0);
  ExpectNoToolStarted();
}

// Each refused name has the file planted that an unchecked installer would copy.
TEST_F(InstallerRun, ModelNamesThatAreNotPlainFileNamesAreRefused) {
  const struct {
    const char* model;
    const char* planted;
  } cases[] = {{"..", "...cfg"}, {"a/b", "a/b.cfg"}, {"a\\b", "a\\b.cfg"}, {"C:x", "C:x.cfg"},
               {"AB\xC0\x80x", "AB"}};  // a NUL in an overlong form would cut the path after "AB"
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    fs::remove(Target());
    SetModel(c.model);
    if (CanPlant(c.planted)) WriteText(programDir_ / c.planted, "not a model's settings\n");
    EXPECT_EQ(RunInstaller(), 0);
    EXPECT_FALSE(fs::exists(Target()));
  }
  ExpectNoToolStarted();
}

TEST(ModelName, PlainFileNameCheck) {
  const struct {
    std::wstring_view name;
    bool plain;
  } cases[] = {{L"ABC-15", true}, {L"...", true},  {L"a.b", true},  {L"", false},    {L".", false},
               {L"..", false},    {L"a/b", false}, {L"a\\b", false}, {L"C:x", false}, {L"x:", false},
               {std::wstring_view(L"AB\0x", 4), false}};
  for (const auto& c : cases) EXPECT_EQ(IsPlainFileName(c.name), c.plain) << c.name.size();
}

TEST(ModelName, ToolCommandLineQuotesTheExecutablePart) {
  const std::wstring dir = std::wstring(L"/opt/Speaker EQ");
  const std::wstring separator(1, platform::installer_shell::kPathSeparator);
  EXPECT_EQ(ToolCommandLine(dir, true), L"\"/opt/Speaker EQ" + separator + L"VXCfg64.exe\" /File:VXCfgInstall.ini");
  EXPECT_EQ(ToolCommandLine(dir, false), L"\"/opt/Speaker EQ" + separator + L"VXCfg32.exe\" /File:VXCfgInstall.ini");
}

// The copy the installer relies on never replaces a file and leaves no partial target.
TEST(CopyFileIfAbsent, NeverOverwritesAndLeavesNoTargetOnFailure) {
  namespace shell = platform::installer_shell;
  test::TempDir dir;
  const std::wstring source = platform::Utf8ToWide(dir.File("source.cfg"));
  const std::wstring target = platform::Utf8ToWide(dir.File("target.cfg"));
  WriteText(dir.File("source.cfg"), "source\n");

  ASSERT_TRUE(shell::CopyFileIfAbsent(source, target));
  EXPECT_EQ(test::ReadFile(dir.File("target.cfg")), "source\n");
  WriteText(dir.File("source.cfg"), "changed\n");
  EXPECT_FALSE(shell::CopyFileIfAbsent(source, target));
  EXPECT_EQ(test::ReadFile(dir.File("target.cfg")), "source\n");

  const std::wstring other = platform::Utf8ToWide(dir.File("other.cfg"));
  EXPECT_FALSE(shell::CopyFileIfAbsent(platform::Utf8ToWide(dir.File("missing.cfg")), other));
  EXPECT_FALSE(shell::CopyFileIfAbsent(platform::Utf8ToWide(dir.path()), other));  // a folder is no file
  EXPECT_FALSE(fs::exists(dir.File("other.cfg")));
}

}  // namespace
}  // namespace zq::installer
