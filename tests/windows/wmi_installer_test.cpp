// Tarnwick's real WMI reader through the WMI locator stand-in, which the prefix has
// registered in place of the system's (scripts/test-windows, scripts/wine-com-servers):
// the table comes from the DMI file in ZQ_SMBIOS_DIR through ConnectServer,
// CreateInstanceEnum, Next and Get, in process and in the built Tarnwick.exe (its
// x86_64 build: these machines run no 32-bit programs), which then installs the
// model's configuration into the prefix's own Windows directory.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/smbios_source.h"
#include "smbios_fixtures.h"
#include "support/child_process.h"
#include "support/test_environment.h"

namespace zq::installer {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The registered stand-in, kept loaded so its count outlives each COM apartment.
int64_t WmiObjectsAlive() {
  static const auto count = [] {
    const HMODULE module = LoadLibraryW((fs::path(test::BinDir()) / "EmulatedWmi.dll").wstring().c_str());
    return module ? reinterpret_cast<int64_t (*)()>(reinterpret_cast<void*>(GetProcAddress(module, "ZqEmulatedWmiObjects")))
                  : nullptr;
  }();
  return count ? count() : -1;
}

// A table whose OEM string 16 is `model`.
test::Bytes ModelTable(const std::string& model) {
  std::vector<std::string> strings = test::NumberedStrings(20);
  strings[15] = model;
  return test::OemStructure(0x0B00, 20, strings);
}

// The reader enters the multithreaded apartment, as Tarnwick's main thread does before
// anything else touched COM; this program's main thread may already be in the
// single-threaded one (the DLL's host thread), so the reader gets a thread of its own.
bool ReadOnAFreshThread(platform::RawSmbiosTable* table) {
  bool read = false;
  std::thread([&] { read = platform::ReadRawSmbiosTable(table); }).join();
  return read;
}

class WmiTable : public ::testing::Test {
 protected:
  void Write(const test::Bytes& table) {
    std::ofstream(smbiosDir_.File("DMI"), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(table.data()), static_cast<std::streamsize>(table.size()));
  }
  void NoInstance() { fs::remove(smbiosDir_.File("DMI")); }

  test::TempDir smbiosDir_;
  test::ScopedEnv smbiosEnv_{"ZQ_SMBIOS_DIR", smbiosDir_.path()};
  test::ScopedEnv formEnv_{"ZQ_WMI_SMBIOS_DATA", nullptr};
};

TEST_F(WmiTable, ReaderGetsEachFormAndReleasesEveryObject) {
  const test::Bytes table = ModelTable("ABC-15");
  struct Form {
    const char* name;
    bool instance;
    bool null;
    test::Bytes data;
    bool read;
  } forms[] = {
      {"table", true, false, table, true},
      {"empty table", true, false, {}, true},  // read, and then holds no model name
      {"no instance", false, false, {}, false},
      {"VT_NULL", true, true, table, false},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    if (form.instance) {
      Write(form.data);
    } else {
      NoInstance();
    }
    test::ScopedEnv null("ZQ_WMI_SMBIOS_DATA", form.null ? "null" : "");
    platform::RawSmbiosTable read;
    read.data = {9, 9};
    EXPECT_EQ(ReadOnAFreshThread(&read), form.read);
    EXPECT_EQ(read.data, form.read ? form.data : test::Bytes{});
    EXPECT_EQ(read.majorVersion, form.read ? 3 : 0);
    EXPECT_EQ(read.minorVersion, form.read ? 4 : 0);
    EXPECT_EQ(WmiObjectsAlive(), 0);
  }
}

// Tarnwick.exe with the configuration tool stand-ins in a program folder whose path
// holds a space, installing into the prefix's Windows directory (the prefix is the
// test run's own).
class TarnwickThroughWmi : public WmiTable {
 protected:
  void SetUp() override {
    fs::create_directories(programDir_);
    for (const char* name : {"Tarnwick.exe", "VXCfg64.exe", "VXCfg32.exe"}) {
      fs::copy_file(fs::path(test::BinDir()) / name, programDir_ / name);
    }
    wchar_t windows[MAX_PATH] = {};
    ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    target_ = fs::path(windows) / "VXSpkrEQ.cfg";
    // A target left by someone else would be left alone by the installer and hide the result.
    ASSERT_FALSE(fs::exists(target_)) << target_ << " exists: run this program in a test prefix only";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove(target_, ignored);
  }
  int RunTarnwick() {
    test::ChildProcess installer((programDir_ / "Tarnwick.exe").string(), {});
    return installer.started() ? installer.Wait(20000) : -1;
  }
  std::vector<std::string> ToolStarts(size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::vector<std::string> lines;
    while ((lines = test::ReadLines(record_.string())).size() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
    return lines;
  }

  test::TempDir root_;
  const fs::path programDir_ = fs::path(root_.path()) / "Program Files" / "Speaker EQ";
  const fs::path record_ = fs::path(root_.path()) / "vxcfg-starts.txt";
  test::ScopedEnv recordEnv_{"VXCFG_RECORD", record_.string()};
  fs::path target_;
};

TEST_F(TarnwickThroughWmi, InstallsTheConfigurationOfTheModelWmiNames) {
  Write(ModelTable("ABC-15"));
  std::ofstream(programDir_ / "ABC-15.cfg", std::ios::binary) << "equaliser settings\n";
  std::ofstream(programDir_ / "XYZ-14.cfg", std::ios::binary) << "other model\n";
  EXPECT_EQ(RunTarnwick(), 0);
  EXPECT_EQ(test::ReadFile(target_.string()), "equaliser settings\n");
  const std::vector<std::string> starts = ToolStarts(1);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0], "VXCfg64\t" + programDir_.string() + "\t/File:VXCfgInstall.ini");
}

TEST_F(TarnwickThroughWmi, FailureFormsInstallAndStartNothing) {
  const test::Bytes table = ModelTable("ABC-15");
  std::ofstream(programDir_ / "ABC-15.cfg", std::ios::binary) << "equaliser settings\n";
  std::ofstream(programDir_ / ".cfg", std::ios::binary) << "a file an empty model name would pick\n";
  struct Form {
    std::string name;
    bool instance;
    bool null;
    test::Bytes data;
  };
  std::vector<Form> forms = {
      {"no instance", false, false, {}},
      {"VT_NULL", true, true, table},
      {"short table", true, false, test::Bytes(table.begin(), table.begin() + 3)},
      {"string 16 absent", true, false, test::OemStructure(0x0B00, 5, test::NumberedStrings(5))},
  };
  for (const test::SmbiosCase& malformed : test::MalformedCases()) {
    forms.push_back({"malformed: " + malformed.name, true, false, malformed.table});
  }
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    if (form.instance) {
      Write(form.data);
    } else {
      NoInstance();
    }
    test::ScopedEnv null("ZQ_WMI_SMBIOS_DATA", form.null ? "null" : "");
    EXPECT_EQ(RunTarnwick(), 0);
    EXPECT_FALSE(fs::exists(target_));
  }
  std::this_thread::sleep_for(300ms);  // a started tool would have recorded itself
  EXPECT_FALSE(fs::exists(record_)) << test::ReadFile(record_.string());
}

}  // namespace
}  // namespace zq::installer
