/*
 * Checks the registry's text file format at two levels. The first tests build a RegistryFile in
 * memory or parse older text, and compare keys through Describe, which prints path, read-only
 * flag, type number and raw bytes. The later ones run the zqreg tool as a separate process on the
 * test registry and read the results through the registry calls, so tool and calls have to agree
 * on how types are stored.
 */
#include "platform/registry_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "support/test_environment.h"

namespace zq::platform {
namespace {

namespace r = reg;

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Every key with its values, in a form two files can be compared by.
std::string Describe(const RegistryFile& file) {
  std::ostringstream out;
  for (const RegistryKeyData* key : file.Keys()) {
    out << "[" << key->path << "]" << (key->readOnly ? " ro" : "") << "\n";
    for (const RegistryValue& v : key->values) {
      out << "  <" << v.name << "> type " << v.type << ":";
      for (uint8_t b : v.data) out << " " << static_cast<unsigned>(b);
      out << "\n";
    }
  }
  return out.str();
}

// A key path or a value holding a line break used to end its record early, and the
// rest of it was read as records of its own (a key or value injected by a writer).
TEST(RegistryFileTest, KeysAndValuesWithLineBreaksAndEveryTypeReadBackAsWritten) {
  RegistryFile file;
  RegistryKeyData& evil = file.CreateKey("Software\\Evil\n[HKLM\\Software\\Injected]\r\n\"X\"=dword:1");
  evil.values.push_back({"Name\nwith\r\nbreaks", r::kTypeSz, Bytes("text\n[HKLM\\Software\\Injected]\n\"Y\"=\"1\"")});
  // The explicit length, 18, keeps the text after the embedded zero; built from the literal alone,
  // the string would end after "nul".
  evil.values.push_back({"quotes\"and\\slashes", r::kTypeSz, Bytes(std::string("tab\tnul\0bell\x07 del\x7f", 18))});
  // Percent signs that look like an escape, stand alone or start an invalid one have to come back
  // literally.
  RegistryKeyData& types = file.CreateKey("Software\\100%25 % %zz\\Types");
  types.readOnly = true;
  types.values.push_back({"", r::kTypeSz, Bytes("default")});
  types.values.push_back({"Q", r::kTypeQword, {1, 2, 3, 4, 5, 6, 7, 0x88}});
  // Three bytes under a QWORD and, next, five under a DWORD: data whose length does not fit its
  // type has to keep both the type and the exact bytes.
  types.values.push_back({"QShort", r::kTypeQword, {1, 2, 3}});
  types.values.push_back({"DLong", r::kTypeDword, {1, 2, 3, 4, 5}});
  types.values.push_back({"D", r::kTypeDword, {0xff, 0, 0, 0x80}});
  // 19 bytes with an empty string in the middle and no closing zero; the round trip must not tidy
  // either away.
  types.values.push_back({"Multi", r::kTypeMultiSz, Bytes(std::string("a\0\0b \"c\"\0line\nbreak", 19))});
  // No data and a single zero byte are different values and must stay so.
  types.values.push_back({"MultiEmpty", r::kTypeMultiSz, {}});
  types.values.push_back({"MultiOneEmpty", r::kTypeMultiSz, {0}});
  types.values.push_back({"Expand", r::kTypeExpandSz, Bytes("%WINDIR%\\System32")});
  types.values.push_back({"None", r::kTypeNone, {}});
  types.values.push_back({"Big", r::kTypeDword + 1, {9}});  // REG_DWORD_BIG_ENDIAN
  types.values.push_back({"Odd", 0x12345678u, {0, 1}});
  types.values.push_back({"Bin", r::kTypeBinary, {}});

  const std::string text = file.Serialize();
  const RegistryFile again = RegistryFile::Parse(text);
  EXPECT_EQ(Describe(again), Describe(file)) << text;
  EXPECT_EQ(again.Keys().size(), 2u) << "no key injected";
  EXPECT_EQ(RegistryFile::Parse(again.Serialize()).Serialize(), text) << "a second round changes nothing";
}

// Files written before the escapes existed read as they did.
TEST(RegistryFileTest, OlderFilesReadAsBefore) {
  // The lone percent in the key path stays as it is. Numbers are hex, so dword:14 is 20, stored as
  // 20 0 0 0. An unknown escape loses its backslash: \q reads as q, byte 113.
  const RegistryFile file = RegistryFile::Parse(
      "[HKLM\\Software\\50% off]\n"
      "\"A\"=\"say \\\"hi\\\" \\\\ \\q\"\n"
      "\"B\"=dword:14\n"
      "\"C\"=hex:01, 2,ff\n"
      "\"Bad\"=dword:xyz\n");
  const std::string d = Describe(file);
  EXPECT_EQ(d,
            "[Software\\50% off]\n"
            "  <A> type 1: 115 97 121 32 34 104 105 34 32 92 32 113\n"
            "  <B> type 4: 20 0 0 0\n"
            "  <C> type 3: 1 2 255\n")
      << "a malformed number is not read as 0";
}

class RegistryTypesTest : public ::testing::Test {
 protected:
  test::TestRegistry registry_{"[HKLM\\Software\\T]\n"};
  test::TempDir dir_;
  std::string tool_ = test::BinDir() + "/zqreg";
};

TEST_F(RegistryTypesTest, ToolAndSeamHandleQwordMultiAndExpandableStrings) {
  // The shell halves the unquoted backslashes. The number needs more than 32 bits, so a value cut
  // to a DWORD would read back as 2.
  ASSERT_EQ(std::system((tool_ + " add HKLM\\\\Software\\\\T /v Q /t REG_QWORD /d 0x100000002 >/dev/null").c_str()), 0);
  // The single quotes pass \0 to the tool as two characters; the tool turns it into the break
  // between strings.
  ASSERT_EQ(std::system((tool_ + " add HKLM\\\\Software\\\\T /v M /t REG_MULTI_SZ /d 'one\\0two' >/dev/null").c_str()), 0);
  ASSERT_EQ(std::system((tool_ + " add HKLM\\\\Software\\\\T /v E /t REG_EXPAND_SZ /d '%X%' >/dev/null").c_str()), 0);
  RegistryKey key = nullptr;
  ASSERT_EQ(OpenRegistryKey(LocalMachineKey(), L"Software\\T", r::kAllAccess, &key), r::kSuccess);

  uint64_t q = 0;
  uint32_t type = 0, size = sizeof q;
  EXPECT_EQ(QueryRegistryValue(key, L"Q", &type, &q, &size), r::kSuccess);
  EXPECT_EQ(type, r::kTypeQword);
  EXPECT_EQ(q, 0x100000002ull);

  wchar_t text[16] = {};
  size = sizeof text;
  EXPECT_EQ(QueryRegistryValue(key, L"M", &type, text, &size), r::kSuccess);
  EXPECT_EQ(type, r::kTypeMultiSz);
  // Nine characters: each string with its zero, 4 + 4, and one more zero to close the list.
  EXPECT_EQ(std::wstring(text, size / sizeof(wchar_t)), std::wstring(L"one\0two\0\0", 9));
  size = sizeof text;
  EXPECT_EQ(QueryRegistryValue(key, L"E", &type, text, &size), r::kSuccess);
  EXPECT_EQ(type, r::kTypeExpandSz);
  EXPECT_STREQ(text, L"%X%");

  // The literal's own terminator supplies the second closing zero, so sizeof covers seven
  // characters.
  const wchar_t multi[] = L"a\nb\0c\0";  // written through the seam, with a line break
  ASSERT_EQ(SetRegistryValue(key, L"M2", r::kTypeMultiSz, multi, sizeof multi), r::kSuccess);
  size = sizeof text;
  EXPECT_EQ(QueryRegistryValue(key, L"M2", &type, text, &size), r::kSuccess);
  EXPECT_EQ(std::wstring(text, size / sizeof(wchar_t)), std::wstring(L"a\nb\0c\0\0", 7));
  EXPECT_EQ(SetRegistryValue(key, L"Null", r::kTypeBinary, nullptr, 4), r::kInvalidParameter);
  CloseRegistryKey(key);
}

TEST_F(RegistryTypesTest, ToolRefusesUnknownTypesAndBadNumbersClearly) {
  const std::string err = dir_.File("zqreg_err.txt");
  // 0x100000000 is one more than a DWORD holds; the others are a type the tool does not take, a
  // word, a negative number and a bad hex digit.
  for (const char* args : {"/t REG_LINK /d x", "/t REG_DWORD /d 0x100000000", "/t REG_DWORD /d twelve",
                           "/t REG_QWORD /d -1", "/t REG_BINARY /d 0g"}) {
    const std::string command = tool_ + " add HKLM\\\\Software\\\\T /v V " + args + " 2>" + err + " >/dev/null";
    EXPECT_NE(std::system(command.c_str()), 0) << args;
    const std::string message = test::ReadFile(err);
    EXPECT_EQ(message.rfind("zqreg: ", 0), 0u) << args << ": " << message;
  }
  RegistryKey key = nullptr;
  ASSERT_EQ(OpenRegistryKey(LocalMachineKey(), L"Software\\T", r::kRead, &key), r::kSuccess);
  uint32_t size = 0;
  EXPECT_EQ(QueryRegistryValue(key, L"V", nullptr, nullptr, &size), r::kFileNotFound) << "nothing was stored";
  CloseRegistryKey(key);
}

}  // namespace
}  // namespace zq::platform
