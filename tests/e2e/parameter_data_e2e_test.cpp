// DSPUAPI_SendParameterData / DSPUAPI_ReceiveParameterData through the built library,
// without an emulated endpoint: what is refused before any search, and the failure
// text on standard output when no module is found.
#include <gtest/gtest.h>

#include <string>

#include "zelkav_library.h"

namespace zq {
namespace {

constexpr wchar_t kModule[] = L"{87D8A092-047A-4409-8255-F0890CF2E8DB}";
// The literal doesn't fit a signed 32-bit integer, hence the cast; the value is negative, but
// distinct from the -1 returned for a bad id.
constexpr int32_t kPointer = static_cast<int32_t>(0x80004003);

TEST(ParameterDataE2eTest, BadArgumentsAreRefusedQuietly) {
  test::ZelkavLibrary lib;
  ASSERT_TRUE(lib.loaded());
  ASSERT_NE(lib.SendParameterData, nullptr);
  ASSERT_NE(lib.ReceiveParameterData, nullptr);
  // The sevens are a marker: a refused call must leave the buffer as it was.
  uint8_t out[4] = {7, 7, 7, 7};
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(lib.SendParameterData(0, nullptr, nullptr, 1, out, 4), -1);
  // This id stops after its fourth group, so it can't be parsed as a GUID.
  EXPECT_EQ(lib.ReceiveParameterData(1, L"{87D8A092-047A-4409-8255}", nullptr, 1, out, 4), -1);
  EXPECT_EQ(lib.ReceiveParameterData(1, kModule, L"speakers", 1, out, 4), -1);
  // The module id is well formed here, so the null data pointer is what gets refused, with its own
  // code.
  EXPECT_EQ(lib.SendParameterData(2, kModule, nullptr, 1, nullptr, 4), kPointer);
  EXPECT_EQ(lib.ReceiveParameterData(-1, kModule, nullptr, 1, nullptr, 4), kPointer);
  // A search that finds nothing prints a text, as the next test shows, so empty output means none
  // was reported.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(out[0], 7);
}

TEST(ParameterDataE2eTest, WithoutTheModuleBothPlatformsPrintTheSearchTextAndReturnMinusOne) {
  test::ZelkavLibrary lib;
  ASSERT_TRUE(lib.loaded());
  uint8_t out[4] = {7, 7, 7, 7};
  for (const int32_t selector : {0, 1}) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(lib.ReceiveParameterData(selector, kModule, nullptr, 8, out, 4), -1);
    const std::string text = ::testing::internal::GetCapturedStdout();
    // Either text passes, but it must be the whole output, printed once.
    EXPECT_TRUE(text == "Loading error!\n" || text == "Loading done, failed to find PP module!\n") << text;
  }
  EXPECT_EQ(out[0], 7);
}

}  // namespace
}  // namespace zq
