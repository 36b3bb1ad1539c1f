// A registry stand-in file that is a device or far too large: the library starts with
// its defaults, as without a registry file, instead of reading without end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/registry_file.h"
#include "support/test_environment.h"
#include "zelkav_library.h"

namespace zq {
namespace {

TEST(RegistryFaultsEndToEndTest, InitializeGoesOnWithTheDefaultsWhenTheFileIsADeviceOrOversize) {
  test::TempDir dir;
  const std::string oversize = dir.File("huge.reg");
  std::ofstream(oversize).put('\n');
  std::filesystem::resize_file(oversize, platform::RegistryFile::kMaxFileBytes + 1);
  test::ZelkavLibrary lib;
  ASSERT_TRUE(lib.loaded());
  for (const std::string& file : {std::string("/dev/zero"), oversize}) {
    test::ScopedEnv registry("ZQ_REGISTRY_FILE", file);
    test::ScopedEnv vendor("ZQ_CPU_VENDOR", "GenuineIntel");
    ::testing::internal::CaptureStderr();
    // Hardware and Simulation on iSST: the board link reads its tuning and the module
    // overrides from the registry.
    void* graph = lib.Initialize(ZQDSPAPI_FLAG_HARDWARE | ZQDSPAPI_FLAG_SIMULATION, "iSST", "", nullptr, nullptr,
                                 ZQDSPAPI_HOST_STANDALONE);
    ASSERT_NE(graph, nullptr) << file;
    lib.Free(graph);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("registry file " + file), std::string::npos) << said;
  }
}

}  // namespace
}  // namespace zq
