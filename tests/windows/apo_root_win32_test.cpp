// The APO registry root with the Win32 configuration manager. Wine's CM_Locate_DevNodeW
// always fails; the doubles below stand for a configuration manager that finds the
// node and then hands back no key, or a real one.
#include <windows.h>
#include <cfgmgr32.h>

#include <gtest/gtest.h>

#include "diag/apo_registry_root.h"
#include "support/import_patch_win32.h"
#include "support/test_environment.h"
#include "../diag/trace_fixture.h"

namespace zq {
namespace {

// Checks which key DBG_TRACE_GetAPORootRegKeyHandle returns when the configuration manager is not
// asked, fails, succeeds without a key, or hands back a real one. Import patches route the two
// cfgmgr32 calls to doubles, which take their answers from globals because their fixed signatures
// leave no room for a context. A test that needs them calls UseDoubles and sets the flags before
// Root, which captures the trace into log_ for Logged to search. SetUp clears the globals before
// each test, and TearDown puts the real imports back.
constexpr wchar_t kDevice[] = L"HDAUDIO\\FUNC_01&VEN_10EC\\4&1";
constexpr wchar_t kSoftwareKey[] = L"Software\\ZelkavDeviceSoftwareKey";

int g_locateCalls = 0;
bool g_locateSucceeds = false;
bool g_openGivesKey = false;

CONFIGRET WINAPI LocateDouble(PDEVINST node, DEVINSTID_W, ULONG) {
  ++g_locateCalls;
  if (!g_locateSucceeds) return CR_NO_SUCH_DEVNODE;
  *node = 42;
  return CR_SUCCESS;
}

CONFIGRET WINAPI OpenDouble(DEVINST, REGSAM access, ULONG, REGDISPOSITION, PHKEY key, ULONG) {
  *key = nullptr;
  if (!g_openGivesKey) return CR_SUCCESS;  // success without a key, as Wine may answer
  // The caller's access mask goes through to the real open, so the key carries the rights the code
  // under test asked for. An open failure of whatever kind becomes CR_REGISTRY_ERROR.
  return RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSoftwareKey, 0, access, key) == ERROR_SUCCESS ? CR_SUCCESS
                                                                                         : CR_REGISTRY_ERROR;
}

class Win32ApoRootTest : public test::TraceFixture {
 protected:
  void SetUp() override {
    test::TraceFixture::SetUp();
    g_locateCalls = 0;
    g_locateSucceeds = false;
    g_openGivesKey = false;
  }
  void TearDown() override {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kSoftwareKey);
    // The saved pointers stay null in a test that never called UseDoubles, and then there is
    // nothing to restore.
    if (realLocate_) test::PatchImport("cfgmgr32.dll", "CM_Locate_DevNodeW", realLocate_);
    if (realOpen_) test::PatchImport("cfgmgr32.dll", "CM_Open_DevNode_Key", realOpen_);
  }
  void UseDoubles() {
    realLocate_ = test::PatchImport("cfgmgr32.dll", "CM_Locate_DevNodeW", reinterpret_cast<void*>(&LocateDouble));
    realOpen_ = test::PatchImport("cfgmgr32.dll", "CM_Open_DevNode_Key", reinterpret_cast<void*>(&OpenDouble));
    ASSERT_NE(realLocate_, nullptr);
    ASSERT_NE(realOpen_, nullptr);
  }
  platform::RegistryKey Root() {
    StartCapture();
    platform::RegistryKey key = DBG_TRACE_GetAPORootRegKeyHandle(&trace_, kDevice);
    log_ = StopCapture();
    return key;
  }
  bool Logged(const std::string& text) const { return log_.find(text) != std::string::npos; }

  // With this value the lookup reaches the configuration manager; the first test sets 0x30 over it
  // and expects no locate call at all.
  test::ScopedEnv product_{"ZQ_PRODUCT_TYPE", "0xBD"};
  void* realLocate_ = nullptr;
  void* realOpen_ = nullptr;
  std::string log_;
};

TEST_F(Win32ApoRootTest, OrdinaryEditionNeverAsksTheConfigurationManager) {
  UseDoubles();
  test::ScopedEnv product("ZQ_PRODUCT_TYPE", "0x30");
  EXPECT_EQ(Root(), platform::LocalMachineKey());
  // The count means something only because the doubles are in place: LocateDouble adds one even
  // when it then reports failure.
  EXPECT_EQ(g_locateCalls, 0);
}

TEST_F(Win32ApoRootTest, WineConfigurationManagerFailsAndLocalMachineIsUsed) {
  EXPECT_EQ(Root(), platform::LocalMachineKey());
  EXPECT_TRUE(Logged("Failed to access endpoint's device node with error code: ")) << log_;
}

TEST_F(Win32ApoRootTest, SuccessWithoutAKeyFallsBackToLocalMachine) {
  UseDoubles();
  g_locateSucceeds = true;
  EXPECT_EQ(Root(), platform::LocalMachineKey());
  EXPECT_TRUE(Logged("Located device instance ID: '42'\n")) << log_;
  EXPECT_FALSE(Logged("Was able to access")) << log_;
  // Code 0 is CR_SUCCESS: the open itself reported no error, so the null key alone has to trigger
  // the fallback.
  EXPECT_TRUE(Logged("Failed to access CM_REGISTRY_SOFTWARE with error code: 0\n")) << log_;
}

TEST_F(Win32ApoRootTest, DeviceSoftwareKeyGetsTheQuillonSubkey) {
  HKEY software = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSoftwareKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &software, nullptr),
            ERROR_SUCCESS);
  // Only the key's existence matters here; OpenDouble opens a handle of its own.
  RegCloseKey(software);
  UseDoubles();
  g_locateSucceeds = true;
  g_openGivesKey = true;
  platform::RegistryKey key = Root();
  ASSERT_NE(key, platform::LocalMachineKey());
  ASSERT_NE(key, nullptr);
  EXPECT_TRUE(Logged("Created 'Quillon' subkey.\n")) << log_;
  platform::CloseRegistryKey(key);
  HKEY quillon = nullptr;
  // Opening the full path shows that the subkey landed beneath the device's software key, whatever
  // the log says.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\ZelkavDeviceSoftwareKey\\Quillon", 0, KEY_READ, &quillon),
            ERROR_SUCCESS);
  if (quillon) RegCloseKey(quillon);
}

}  // namespace
}  // namespace zq
