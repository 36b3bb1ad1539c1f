/*
 * Tests the registry calls against a registry file on disk, through three doors: the API itself,
 * the zqreg tool run as a child process, and the file loaded or inspected directly. The fixture
 * seeds a small registry, and its Open returns the key while leaving the result code in last_, so
 * a test must look at last_ before it calls Open again. Keys are closed before the tool runs or
 * the file is loaded. The last two tests do without the fixture and point ZQ_REGISTRY_FILE at
 * files of their own, to cover bad files and the way a write replaces the file.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/registry_file.h"

#include "support/test_environment.h"

namespace zq::platform {
namespace {

namespace r = reg;

class RegistryTest : public ::testing::Test {
 protected:
  // The key starts as null, so a refused or missing path comes back as null and the reason is in
  // last_. Access defaults to reading; the caller closes whatever it gets.
  RegistryKey Open(const wchar_t* path, uint32_t access = r::kRead) {
    RegistryKey key = nullptr;
    last_ = OpenRegistryKey(LocalMachineKey(), path, access, &key);
    return key;
  }
  // googletest builds the fixture anew for each test, so one test's writes and deletions do not
  // reach the next. The delay is 0x14 (20) under the plain path and 0x32 (50) under WOW6432Node:
  // the number read tells which view answered.
  test::TestRegistry registry_{
      "[HKLM\\Software\\Quillon\\APO]\n"
      "\"DSPSetParameterDelayMs\"=dword:00000014\n"
      "\"OverrideISSTModuleGUID\"=\"{ABC}\"\n"
      "[HKLM\\Software\\WOW6432Node\\Quillon\\APO]\n"
      "\"DSPSetParameterDelayMs\"=dword:00000032\n"
      "[HKLM\\Software\\Locked]\n"
      "@access=read\n"};
  uint32_t last_ = 0;
};

TEST_F(RegistryTest, ReadsValuesCaseInsensitivelyInBothViews) {
  // The path and the value name are spelt here in lower case, unlike the seed, so both lookups
  // have to fold case.
  RegistryKey key = Open(L"software\\quillon\\apo", r::kRead | r::kWow64_64Key);
  ASSERT_EQ(last_, r::kSuccess);
  uint32_t value = 0, size = sizeof value, type = 0;
  EXPECT_EQ(QueryRegistryValue(key, L"dspsetparameterdelayms", &type, &value, &size), r::kSuccess);
  EXPECT_EQ(type, r::kTypeDword);
  EXPECT_EQ(value, 20u);
  CloseRegistryKey(key);

  key = Open(L"Software\\Quillon\\APO", r::kRead | r::kWow64_32Key);
  // The size goes in as the buffer's bytes and comes out as the data's, so it is set again before
  // a query that needs the full buffer.
  size = sizeof value;
  EXPECT_EQ(QueryRegistryValue(key, L"DSPSetParameterDelayMs", nullptr, &value, &size), r::kSuccess);
  EXPECT_EQ(value, 50u) << "the 32-bit view reads WOW6432Node";
  CloseRegistryKey(key);
}

TEST_F(RegistryTest, TextValuesAndBufferSizes) {
  RegistryKey key = Open(L"Software\\Quillon\\APO");
  wchar_t text[8] = {};
  uint32_t size = sizeof text;
  EXPECT_EQ(QueryRegistryValue(key, L"OverrideISSTModuleGUID", nullptr, text, &size), r::kSuccess);
  EXPECT_STREQ(text, L"{ABC}");
  // The size counts bytes with the terminating null: five characters and the null make 6, which
  // the buffer of 8 holds.
  EXPECT_EQ(size, 6 * sizeof(wchar_t));
  // Two bytes cannot hold the text. The query then fails with the size it needs, the same 6
  // characters as above, so a caller can allocate and ask again.
  size = 2;
  EXPECT_EQ(QueryRegistryValue(key, L"OverrideISSTModuleGUID", nullptr, text, &size), r::kMoreData);
  EXPECT_EQ(size, 6 * sizeof(wchar_t));
  EXPECT_EQ(QueryRegistryValue(key, L"Missing", nullptr, text, &size), r::kFileNotFound);
  CloseRegistryKey(key);
  EXPECT_EQ(Open(L"Software\\Nope"), nullptr);
  EXPECT_EQ(last_, r::kFileNotFound);
}

TEST_F(RegistryTest, WritesPersistAndReadOnlyKeysRefuseWriteAccess) {
  RegistryKey key = nullptr;
  // Neither New nor Deep is in the seed, so one call has to create both levels.
  ASSERT_EQ(CreateRegistryKey(LocalMachineKey(), L"Software\\New\\Deep", r::kAllAccess, nullptr, &key), r::kSuccess);
  const uint32_t word = 7;
  EXPECT_EQ(SetRegistryValue(key, L"Word", r::kTypeDword, &word, 4), r::kSuccess);
  CloseRegistryKey(key);
  RegistryKey again = Open(L"Software\\New\\Deep");
  uint32_t read = 0, size = 4;
  EXPECT_EQ(QueryRegistryValue(again, L"Word", nullptr, &read, &size), r::kSuccess);
  EXPECT_EQ(read, 7u);
  // The refusal comes from the access the key was opened with: the same key took this very write
  // through the handle opened with kAllAccess.
  EXPECT_EQ(SetRegistryValue(again, L"Word", r::kTypeDword, &word, 4), r::kAccessDenied) << "opened for reading";
  CloseRegistryKey(again);

  // Here the key's own "@access=read" refuses, at the open and not at a later write. Opening it
  // just to query still works, which shows the key exists and is not simply missing.
  EXPECT_EQ(Open(L"Software\\Locked", r::kAllAccess), nullptr);
  EXPECT_EQ(last_, r::kAccessDenied);
  RegistryKey locked = Open(L"Software\\Locked", r::kQueryValue);
  EXPECT_NE(locked, nullptr);
  CloseRegistryKey(locked);
}

TEST_F(RegistryTest, ToolSetsValuesAsTheRegCommandDoes) {
  const std::string tool = test::BinDir() + "/zqreg";
  // The command passes through the shell, so the single quotes keep the backslashes, and below
  // them the braces and the blank, as they are. Without them the key path would lose its
  // separators.
  ASSERT_EQ(std::system((tool + " add 'HKLM\\Software\\Quillon\\APO' /v DSPSetParameterMaxSize /t REG_DWORD /d 1024 "
                                "/reg:64 /f > /dev/null").c_str()),
            0);
  ASSERT_EQ(std::system((tool + " add 'HKEY_LOCAL_MACHINE\\Software\\Quillon\\APO' /v OverrideACPModuleGUID /t REG_SZ "
                                "/d '{X Y}' > /dev/null").c_str()),
            0);
  RegistryKey key = Open(L"Software\\Quillon\\APO");
  uint32_t value = 0, size = 4;
  EXPECT_EQ(QueryRegistryValue(key, L"DSPSetParameterMaxSize", nullptr, &value, &size), r::kSuccess);
  EXPECT_EQ(value, 1024u);
  wchar_t text[16] = {};
  size = sizeof text;
  EXPECT_EQ(QueryRegistryValue(key, L"OverrideACPModuleGUID", nullptr, text, &size), r::kSuccess);
  EXPECT_STREQ(text, L"{X Y}");
  size = 4;
  EXPECT_EQ(QueryRegistryValue(key, L"DSPSetParameterDelayMs", nullptr, &value, &size), r::kSuccess)
      << "other values survive the tool's write";
  CloseRegistryKey(key);
  // HKCU is refused with a failing exit status. Only a nonzero status is asked for, as the value
  // std::system returns is encoded by the platform.
  EXPECT_NE(std::system((tool + " add 'HKCU\\Software\\X' /v A /d B 2> /dev/null").c_str()), 0);
}

// A value set again, under any case of its name, replaces the one there (type and
// data) instead of adding a second one, and leaves its neighbours alone.
TEST_F(RegistryTest, SettingAnExistingValueReplacesIt) {
  RegistryKey key = Open(L"Software\\Quillon\\APO", r::kAllAccess);
  ASSERT_EQ(last_, r::kSuccess);
  const wchar_t text[] = L"40";
  // The seed holds this value as a dword. Writing text under a lower-case name checks at once that
  // the name is matched without case and that the type changes along with the data.
  EXPECT_EQ(SetRegistryValue(key, L"dspsetparameterdelayms", r::kTypeSz, text, sizeof text), r::kSuccess);
  CloseRegistryKey(key);
  wchar_t read[8] = {};
  uint32_t type = 0, size = sizeof read;
  key = Open(L"Software\\Quillon\\APO");
  EXPECT_EQ(QueryRegistryValue(key, L"DSPSetParameterDelayMs", &type, read, &size), r::kSuccess);
  EXPECT_EQ(type, r::kTypeSz);
  EXPECT_STREQ(read, L"40");
  CloseRegistryKey(key);
  // A query by name returns one value and could hide a duplicate, so the file is loaded and the
  // key's values are counted.
  const RegistryFile file = RegistryFile::Load(registry_.file());
  int values = 0;
  for (const RegistryKeyData* k : file.Keys()) {
    // Paths in the loaded file carry no HKLM prefix, and folding both sides makes the comparison
    // independent of case. The WOW6432Node key has a different path and is passed over.
    if (RegistryFile::Fold(k->path) != RegistryFile::Fold("Software\\Quillon\\APO")) continue;
    values = static_cast<int>(k->values.size());
    ASSERT_EQ(values, 2);
    // The replaced value keeps its place ahead of its neighbour. Its name is compared folded, so
    // the test accepts either spelling.
    EXPECT_EQ(RegistryFile::Fold(k->values[0].name), RegistryFile::Fold("DSPSetParameterDelayMs"));
    EXPECT_EQ(k->values[1].name, "OverrideISSTModuleGUID");
  }
  // If no key matched, the loop's own checks never ran and the count is still 0; this line catches
  // that.
  EXPECT_EQ(values, 2);
}

// "reg delete" of a key takes its subkeys with it, but not a sibling whose name starts
// the same; of a value, only that value. A missing key is an error.
TEST_F(RegistryTest, ToolDeletesKeysWithTheirSubkeysAndSingleValues) {
  const std::string tool = test::BinDir() + "/zqreg";
  // The order matters: the subkey and the sibling must exist before the third command deletes the
  // key, which it names in lower case.
  for (const char* command :
       {" add 'HKLM\\Software\\Quillon\\APO\\Sub' /v A /t REG_DWORD /d 1 /f",
        " add 'HKLM\\Software\\Quillon\\APOX' /v B /t REG_DWORD /d 2 /f",
        " delete 'HKLM\\Software\\quillon\\apo' /f",
        " delete 'HKLM\\Software\\WOW6432Node\\Quillon\\APO' /v dspsetparameterdelayms /f"}) {
    ASSERT_EQ(std::system((tool + command + " > /dev/null").c_str()), 0) << command;
  }
  EXPECT_EQ(Open(L"Software\\Quillon\\APO"), nullptr);
  EXPECT_EQ(last_, r::kFileNotFound);
  EXPECT_EQ(Open(L"Software\\Quillon\\APO\\Sub"), nullptr);
  // APOX begins with the deleted key's whole name, so a deletion that compared prefixes without
  // the separating backslash would take it too.
  RegistryKey sibling = Open(L"Software\\Quillon\\APOX");
  ASSERT_NE(sibling, nullptr);
  uint32_t value = 0, size = 4;
  EXPECT_EQ(QueryRegistryValue(sibling, L"B", nullptr, &value, &size), r::kSuccess);
  EXPECT_EQ(value, 2u);
  CloseRegistryKey(sibling);
  RegistryKey wow = Open(L"Software\\WOW6432Node\\Quillon\\APO");
  ASSERT_NE(wow, nullptr) << "deleting the only value keeps the key";
  size = 4;
  EXPECT_EQ(QueryRegistryValue(wow, L"DSPSetParameterDelayMs", nullptr, &value, &size), r::kFileNotFound);
  CloseRegistryKey(wow);
  EXPECT_NE(std::system((tool + " delete 'HKLM\\Software\\Nowhere' /f > /dev/null 2>&1").c_str()), 0);
}

// A registry file name that points at a device, or at a file far larger than any
// registry, reads as an empty registry with the reason on the debugger output (once),
// and a write never replaces what the name points at.
TEST(RegistryFileFaultsTest, DeviceOrOversizeFileReadsAsEmptyAndIsNeverWritten) {
  test::TempDir dir;
  const std::string oversize = dir.File("huge.reg");
  {
    std::ofstream out(oversize, std::ios::binary);
    // The file begins with the very key the loop asks for, so kFileNotFound there means the
    // contents were ignored, not that the key was absent.
    out << "[HKLM\\Software\\Quillon\\APO]\n\"DSPSetParameterDelayMs\"=dword:00000014\n";
  }
  // Growing the file fills it with zero bytes up to one byte past the limit, the smallest size
  // that must be refused.
  std::filesystem::resize_file(oversize, RegistryFile::kMaxFileBytes + 1);
  const struct {
    std::string file;
    const char* reason;
  } cases[] = {{"/dev/zero", "is not a regular file"},
               {dir.path(), "is not a regular file"},
               {oversize, "is larger than the 16 MiB a registry file may hold"}};
  for (const auto& c : cases) {
    test::ScopedEnv file("ZQ_REGISTRY_FILE", c.file);
    ::testing::internal::CaptureStderr();
    RegistryKey key = nullptr;
    EXPECT_EQ(OpenRegistryKey(LocalMachineKey(), L"Software\\Quillon\\APO", r::kRead, &key), r::kFileNotFound)
        << c.file;
    EXPECT_EQ(OpenRegistryKey(LocalMachineKey(), L"Software", r::kRead, &key), r::kFileNotFound) << c.file;
    EXPECT_EQ(CreateRegistryKey(LocalMachineKey(), L"Software\\New", r::kAllAccess, nullptr, &key), r::kAccessDenied)
        << c.file;
    const std::string said = ::testing::internal::GetCapturedStderr();
    // The capture spans two opens and a create, so comparing the whole text also proves that the
    // reason was written once and not three times.
    EXPECT_EQ(said, "registry file " + c.file + " " + c.reason + "; it is read as an empty registry\n");
  }
  // The create above must leave both targets as they were: the large file keeps its size, and
  // /dev/zero is still a device and not a regular file renamed over it.
  EXPECT_EQ(std::filesystem::file_size(oversize), RegistryFile::kMaxFileBytes + 1);
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/zero"));
}

// A write replaces the file through a name of its own, never through a name known
// beforehand (the file's name with ".tmp" was one: a link planted there by another user
// was written through), and the file keeps its mode.
TEST(RegistryFileFaultsTest, WritesGoThroughNoPlantedNameAndKeepTheFilesMode) {
  test::TempDir dir;
  const std::string file = dir.File("machine.reg"), victim = dir.File("victim");
  std::ofstream(file) << "[HKLM\\Software\\Quillon\\APO]\n";
  // Owner read and write alone is narrower than the mode a new file gets under the usual umask, so
  // a replacement that did not copy the mode would show.
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::ofstream(victim) << "victim";
  std::filesystem::create_symlink(victim, file + ".tmp");
  test::ScopedEnv registry("ZQ_REGISTRY_FILE", file);
  RegistryKey key = nullptr;
  ASSERT_EQ(OpenRegistryKey(LocalMachineKey(), L"Software\\Quillon\\APO", r::kAllAccess, &key), r::kSuccess);
  const uint32_t value = 7;
  EXPECT_EQ(SetRegistryValue(key, L"DSPSetParameterDelayMs", r::kTypeDword, &value, sizeof value), r::kSuccess);
  CloseRegistryKey(key);
  std::ifstream in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "victim");
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // The three entries are the registry file, the victim and the link; a fourth would be a
  // leftover.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3) << "a temporary file was left";
  // The checks above would also pass if nothing had been written, so the file is read back for the
  // new value.
  EXPECT_NE(RegistryFile::Load(file).FindKey("Software\\Quillon\\APO")->Find("DSPSetParameterDelayMs"), nullptr);
}

}  // namespace
}  // namespace zq::platform
