/*
 * Loads the ZQCOMN64 library from the test binaries' directory, looks symbols up in it, and checks
 * that a code address maps back to a loaded module; failures are read from LastError.
 */
#include "platform/dynamic_library.h"

#include <gtest/gtest.h>

#include "platform/text.h"
#include "support/test_environment.h"

namespace zq::platform {
namespace {

TEST(DynamicLibraryTest, LoadsSiblingByWindowsNameAndReportsMissingOnes) {
  const std::wstring path = Utf8ToWide(test::BinDir() + "/ZQCOMN64.dll");
  LibraryHandle lib = LoadLibraryByName(path.c_str());
  ASSERT_NE(lib, nullptr);
  EXPECT_NE(FindSymbol(lib, "ZQAPOCOMAPI_SetAPOType"), nullptr);
  EXPECT_EQ(FindSymbol(lib, "NoSuchEntry"), nullptr);
  // 127 is the Windows code for a missing entry point; 126 below is the one for a missing module.
  EXPECT_EQ(LastError(), 127u);
  UnloadLibrary(lib);
  EXPECT_EQ(LoadLibraryByName(L"NoSuchLibrary.dll"), nullptr);
  EXPECT_EQ(LastError(), 126u);
}

TEST(DynamicLibraryTest, ModuleOfOwnCodeIsKnown) {
  EXPECT_NE(ModuleOfAddress(reinterpret_cast<const void*>(&ModuleOfAddress)), nullptr);
  EXPECT_TRUE(PinModuleOfAddress(reinterpret_cast<const void*>(&ModuleOfAddress)));
}

}  // namespace
}  // namespace zq::platform
