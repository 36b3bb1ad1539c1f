#include "diag/system_info.h"

#include "support/test_environment.h"
#include "trace_fixture.h"

namespace zq {
namespace {

using SystemInfoTest = test::TraceFixture;

TEST_F(SystemInfoTest, ReportsVersionAndProductType) {
  test::ScopedEnv version("ZQ_WINDOWS_VERSION", "10.0.22631");
  test::ScopedEnv product("ZQ_PRODUCT_TYPE", "0xBD");
  platform::WindowsVersionInfo info{};
  uint32_t type = 0;
  StartCapture();
  EXPECT_EQ(DBG_TRACE_GetSystemInfo(&trace_, &info, &type), 1);
  const std::string out = StopCapture();
  EXPECT_EQ(type, 0xBDu);
  EXPECT_EQ(info.size, 284u);
  EXPECT_NE(out.find("Windows verson: 10.0.22631\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Windows product type: 0xBD\n"), std::string::npos) << out;
}

TEST_F(SystemInfoTest, FailuresLeaveTheProductTypeAlone) {
  struct Case {
    const char* product;
    const char* message;
  };
  for (const Case& c : {Case{"fail", "Failed to retrieve Windows product type with error code: "},
                        Case{"nortl", "Failed to retrieve Windows version with error code: "}}) {
    test::ScopedEnv product("ZQ_PRODUCT_TYPE", c.product);
    platform::WindowsVersionInfo info{};
    uint32_t type = 0;
    StartCapture();
    EXPECT_EQ(DBG_TRACE_GetSystemInfo(&trace_, &info, &type), 0);
    EXPECT_NE(StopCapture().find(c.message), std::string::npos) << c.product;
    EXPECT_EQ(type, 0u);
  }
}

TEST(SystemInfoSilentTest, WorksWithoutTrace) {
  test::ScopedEnv product("ZQ_PRODUCT_TYPE", "0x30");
  platform::WindowsVersionInfo info{};
  uint32_t type = 0;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(DBG_TRACE_GetSystemInfo(nullptr, &info, &type), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(type, 0x30u);
}

}  // namespace
}  // namespace zq
