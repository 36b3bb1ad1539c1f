#include "diag/apo_registry_root.h"

#include "platform/registry_file.h"
#include "platform/security_attributes.h"
#include "support/test_environment.h"
#include "trace_fixture.h"

namespace zq {
namespace {

constexpr char kDevice[] = "HDAUDIO\\FUNC_01&VEN_10EC\\4&1";
constexpr char kDeviceRegistry[] =
    "[HKLM\\SYSTEM\\CurrentControlSet\\Enum\\HDAUDIO\\FUNC_01&VEN_10EC\\4&1]\n"
    "\"Driver\"=\"{4d36e96c-e325-11ce-bfc1-08002be10318}\\\\0003\"\n"
    "[HKLM\\SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e96c-e325-11ce-bfc1-08002be10318}\\0003]\n"
    "\"DriverDesc\"=\"Speakers\"\n";

class ApoRegistryRootTest : public test::TraceFixture {
 protected:
  platform::RegistryKey Root(const wchar_t* id) {
    StartCapture();
    platform::RegistryKey key = DBG_TRACE_GetAPORootRegKeyHandle(&trace_, id);
    log_ = StopCapture();
    return key;
  }
  bool Logged(const std::string& text) const { return log_.find(text) != std::string::npos; }
  bool SubKeyExists() {
    auto file = platform::RegistryFile::Load(registry_.file());
    return file.FindKey(
               "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e96c-e325-11ce-bfc1-08002be10318}\\0003\\Quillon") !=
           nullptr;
  }

  test::TestRegistry registry_{kDeviceRegistry};
  test::ScopedEnv product_{"ZQ_PRODUCT_TYPE", "0xBD"};
  std::string log_;
  const std::wstring device_ = std::wstring(kDevice, kDevice + sizeof kDevice - 1);
};

TEST_F(ApoRegistryRootTest, OrdinaryEditionUsesLocalMachineWithoutDeviceLookup) {
  test::ScopedEnv product("ZQ_PRODUCT_TYPE", "0x30");
  EXPECT_EQ(Root(device_.c_str()), platform::LocalMachineKey());
  EXPECT_FALSE(Logged("device")) << log_;
  EXPECT_FALSE(SubKeyExists());
}

TEST_F(ApoRegistryRootTest, UnknownDeviceFallsBackToLocalMachine) {
  EXPECT_EQ(Root(L"HDAUDIO\\NOPE"), platform::LocalMachineKey());
  EXPECT_TRUE(Logged("Failed to access endpoint's device node with error code: 13\n")) << log_;
}

// A command line without "ohid:" gives an empty id: the configuration manager locates
// the root of the device tree for it, whose software key does not exist.
TEST_F(ApoRegistryRootTest, EmptyDeviceIdLocatesTheRootWithoutSoftwareKey) {
  EXPECT_EQ(Root(L""), platform::LocalMachineKey());
  EXPECT_TRUE(Logged("Located device instance ID: '")) << log_;
  EXPECT_TRUE(Logged("Failed to access CM_REGISTRY_SOFTWARE with error code: 46\n")) << log_;
  EXPECT_FALSE(Logged("Failed to access endpoint's device node")) << log_;
}

TEST_F(ApoRegistryRootTest, WritableSoftwareKeyGetsTheQuillonSubkey) {
  platform::RegistryKey key = Root(device_.c_str());
  ASSERT_NE(key, platform::LocalMachineKey());
  EXPECT_TRUE(Logged("Located device instance ID: '")) << log_;
  EXPECT_TRUE(Logged("Was able to access device's software key with KEY_ALL_ACCESS permissions.\n")) << log_;
  EXPECT_TRUE(Logged("Created 'Quillon' subkey.\n")) << log_;
  EXPECT_TRUE(SubKeyExists());
  platform::RegistryKey apo = nullptr;
  EXPECT_EQ(platform::CreateRegistryKey(key, L"Quillon\\APO", platform::reg::kAllAccess, nullptr, &apo), 0u);
  platform::CloseRegistryKey(apo);
  platform::CloseRegistryKey(key);

  // A second call opens the existing subkey and says the same.
  key = Root(device_.c_str());
  EXPECT_TRUE(Logged("Created 'Quillon' subkey.\n")) << log_;
  platform::CloseRegistryKey(key);
  auto file = platform::RegistryFile::Load(registry_.file());
  EXPECT_NE(file.FindKey("SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e96c-e325-11ce-bfc1-08002be10318}\\0003\\"
                         "Quillon\\APO"),
            nullptr)
      << "the existing subkey was not replaced";
}

TEST_F(ApoRegistryRootTest, ReadOnlySoftwareKeyIsReturnedWithoutSubkey) {
  registry_.Write(std::string(kDeviceRegistry) + "@access=read\n");
  platform::RegistryKey key = Root(device_.c_str());
  ASSERT_NE(key, platform::LocalMachineKey());
  EXPECT_TRUE(Logged("KEY_QUERY_VALUE | KEY_NOTIFY | KEY_ENUMERATE_SUB_KEYS permissions.\n")) << log_;
  EXPECT_FALSE(SubKeyExists());
  uint32_t size = 64;
  wchar_t text[16];
  EXPECT_EQ(platform::QueryRegistryValue(key, L"DriverDesc", nullptr, text, &size), 0u);
  EXPECT_STREQ(text, L"Speakers");
  platform::CloseRegistryKey(key);
}

TEST_F(ApoRegistryRootTest, SecurityAttributesGrantEveryoneReadWriteAndAdministratorsAll) {
  platform::BuildSecurityAttributes();
  const auto& attributes = platform::EveryoneReadWriteAttributes();
  ASSERT_EQ(attributes.entryCount, 2u);
  EXPECT_EQ(attributes.length, 24u);
  EXPECT_STREQ(attributes.entries[0].trustee, "S-1-1-0");
  EXPECT_TRUE(attributes.entries[0].wellKnownGroup);
  EXPECT_EQ(attributes.entries[0].accessMask, 0x2001Fu);
  EXPECT_STREQ(attributes.entries[1].trustee, "S-1-5-32-544");
  EXPECT_FALSE(attributes.entries[1].wellKnownGroup);
  EXPECT_EQ(attributes.entries[1].accessMask, 0xF003Fu);
}

}  // namespace
}  // namespace zq
