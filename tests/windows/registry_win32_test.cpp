// The seam's registry and security attributes against the real registry.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "platform/security_attributes.h"

namespace zq::platform {
namespace {

// Exercises the registry wrappers and the shared security attributes against real keys under one
// test key in the local machine root. The first test writes values, reopens the key for reading,
// and checks result codes, sizes and the separation of the two registry views. The second reads
// the access list out of the built descriptor through EntriesOf, then creates a key with it.
// TearDown deletes the whole test key, so each test starts without it.
constexpr wchar_t kTestKey[] = L"Software\\ZelkavSeamTest";

class Win32RegistryTest : public ::testing::Test {
 protected:
  void TearDown() override { RegDeleteTreeW(HKEY_LOCAL_MACHINE, kTestKey); }
};

TEST_F(Win32RegistryTest, ValuesRoundTripWithWindowsResultCodes) {
  RegistryKey key = nullptr;
  ASSERT_EQ(CreateRegistryKey(LocalMachineKey(), kTestKey, reg::kAllAccess | reg::kWow64_64Key, nullptr, &key),
            reg::kSuccess);
  const wchar_t text[] = L"{87D8A092-047A-4409-8255-F0890CF2E8DB}";
  const uint32_t delay = 20;
  // Sizes are in bytes and include the terminator: 38 characters and a null make 39 * 2 = 78.
  EXPECT_EQ(SetRegistryValue(key, L"Text", reg::kTypeSz, text, sizeof text), reg::kSuccess);
  EXPECT_EQ(SetRegistryValue(key, L"Delay", reg::kTypeDword, &delay, sizeof delay), reg::kSuccess);
  CloseRegistryKey(key);

  ASSERT_EQ(OpenRegistryKey(LocalMachineKey(), kTestKey, reg::kRead | reg::kWow64_64Key, &key), reg::kSuccess);
  wchar_t read[64] = {};
  // The size goes in as the buffer's capacity, 128 bytes here, and comes back as the bytes stored,
  // 78 for this text.
  uint32_t type = 0, size = sizeof read;
  EXPECT_EQ(QueryRegistryValue(key, L"Text", &type, read, &size), reg::kSuccess);
  EXPECT_EQ(type, reg::kTypeSz);
  EXPECT_EQ(size, sizeof text);
  EXPECT_STREQ(read, text);
  uint32_t small = 0;
  // Two bytes are offered for a four-byte value to provoke the more-data result.
  size = 2;
  EXPECT_EQ(QueryRegistryValue(key, L"Delay", &type, &small, &size), reg::kMoreData);
  EXPECT_EQ(size, 4u) << "the size needed comes back";
  size = sizeof small;
  EXPECT_EQ(QueryRegistryValue(key, L"Delay", &type, &small, &size), reg::kSuccess);
  EXPECT_EQ(small, 20u);
  EXPECT_EQ(QueryRegistryValue(key, L"Missing", nullptr, read, &size), reg::kFileNotFound);
  EXPECT_EQ(SetRegistryValue(key, L"Text", reg::kTypeSz, text, sizeof text), reg::kAccessDenied) << "opened for reading";
  CloseRegistryKey(key);
  CloseRegistryKey(LocalMachineKey());  // the predefined root is never closed

  EXPECT_EQ(OpenRegistryKey(LocalMachineKey(), kTestKey, reg::kRead | reg::kWow64_32Key, &key), reg::kFileNotFound)
      << "the 32-bit view is another key";
  // The variable still held the closed handle's value, so null here shows that a failed open
  // clears its output.
  EXPECT_EQ(key, nullptr);
}

// The entries of an access list, as (access mask, trustee SID text) pairs.
std::vector<std::pair<ACCESS_MASK, std::string>> EntriesOf(PACL acl) {
  std::vector<std::pair<ACCESS_MASK, std::string>> entries;
  // A null list gives no entries.
  for (DWORD i = 0; acl && i < acl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(acl, i, &ace)) continue;
    // In this entry type the SID lies in place from SidStart on, so the address of that field is
    // the SID's address.
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    wchar_t* sidText = nullptr;
    std::string sid;
    if (ConvertSidToStringSidW(&allowed->SidStart, &sidText)) {
      // SID text is plain ASCII, so narrowing each character loses nothing.
      for (const wchar_t* p = sidText; *p; ++p) sid += static_cast<char>(*p);
      LocalFree(sidText);
    }
    entries.emplace_back(allowed->Mask, sid);
  }
  return entries;
}

// Wine keeps its own default security on new keys, so what a created key really
// carries is confirmed on Windows (docs/windows.md); here the descriptor itself is read.
TEST_F(Win32RegistryTest, AttributesCarryEveryoneReadWriteAndAdministratorsFullAccess) {
  BuildSecurityAttributes();
  const SecurityAttributes& attributes = EveryoneReadWriteAttributes();
  // On 64-bit Windows the structure is 4 bytes of length, 4 of padding, an 8-byte pointer, a
  // 4-byte flag and 4 more of padding.
  ASSERT_EQ(attributes.length, 24u);
  ASSERT_NE(attributes.securityDescriptor, nullptr);
  EXPECT_TRUE(IsValidSecurityDescriptor(attributes.securityDescriptor));
  // Both flags start at the opposite of the expected result, so a call that left them untouched
  // would be noticed.
  BOOL present = FALSE, defaulted = TRUE;
  PACL dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(attributes.securityDescriptor, &present, &dacl, &defaulted));
  EXPECT_TRUE(present);
  EXPECT_FALSE(defaulted);
  // 0x2001F is KEY_READ | KEY_WRITE (0x20019 | 0x20006) for Everyone, and 0xF003F is
  // KEY_ALL_ACCESS for Administrators. The vectors compare in order, so the order of the entries
  // counts too.
  const std::vector<std::pair<ACCESS_MASK, std::string>> expected = {{0x2001F, "S-1-1-0"}, {0xF003F, "S-1-5-32-544"}};
  EXPECT_EQ(EntriesOf(dacl), expected);

  RegistryKey key = nullptr;
  EXPECT_EQ(CreateRegistryKey(LocalMachineKey(), L"Software\\ZelkavSeamTest\\Quillon",
                              reg::kAllAccess | reg::kWow64_64Key, &attributes, &key),
            reg::kSuccess);
  CloseRegistryKey(key);
}

}  // namespace
}  // namespace zq::platform
