// The WMI SMBIOS reader where WMI has no "SMBiosData" (Wine): it reports failure with
// an empty record, and an installer run on top of it installs and starts nothing.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "installer/configuration_install.h"
#include "platform/smbios_source.h"
#include "support/test_environment.h"

namespace zq::installer {
namespace {

namespace fs = std::filesystem;

bool RunningUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

TEST(WmiSmbiosReader, WithoutSmbiosDataFailsWithAnEmptyRecord) {
  if (!RunningUnderWine()) GTEST_SKIP() << "real Windows has SMBIOS data (docs/windows.md checklist)";
  for (int call = 0; call < 2; ++call) {
    platform::RawSmbiosTable table;
    table.majorVersion = 3;
    table.minorVersion = 4;
    table.data = {1, 2, 3};
    EXPECT_FALSE(platform::ReadRawSmbiosTable(&table));
    EXPECT_TRUE(table.data.empty());
    EXPECT_EQ(table.majorVersion, 0);
    EXPECT_EQ(table.minorVersion, 0);
  }
  // Each call released COM as it found it: this thread may still pick its apartment.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  CoUninitialize();
}

TEST(WmiSmbiosReader, InstallerRunOnItInstallsAndStartsNothing) {
  if (!RunningUnderWine()) GTEST_SKIP() << "real Windows has SMBIOS data (docs/windows.md checklist)";
  test::TempDir root;
  const fs::path windowsDir = fs::path(root.path()) / "Windows";
  const fs::path record = fs::path(root.path()) / "vxcfg-starts.txt";
  fs::create_directories(windowsDir);
  test::ScopedEnv windowsEnv("ZQ_WINDOWS_DIR", windowsDir.string());
  test::ScopedEnv recordEnv("VXCFG_RECORD", record.string());

  EXPECT_EQ(InstallConfiguration(), InstallOutcome::NoModelName);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a started tool would have recorded itself
  EXPECT_TRUE(fs::is_empty(windowsDir));
  EXPECT_FALSE(fs::exists(record));
}

}  // namespace
}  // namespace zq::installer
