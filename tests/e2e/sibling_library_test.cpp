#include <gtest/gtest.h>

#include "support/test_environment.h"
#include "zelkav_library.h"

namespace zq {
namespace {

TEST(SiblingLibraryTest, InitialisedWithNullTypedEfxAndFreedWithItsHandle) {
  test::TempDir dir;
  test::ScopedEnv record("ZQCOMN64_RECORD", dir.File("calls.txt"));
  test::TestRegistry registry;
  test::ZelkavLibrary lib;
  ASSERT_TRUE(lib.loaded());
  void* graph = lib.Initialize(0, "iSST", "", nullptr, nullptr, 2);
  EXPECT_EQ(test::ReadLines(dir.File("calls.txt")),
            (std::vector<std::string>{"Initialize(null)", "SetAPOType(handle, EFX)"}));
  lib.Free(graph);
  EXPECT_EQ(test::ReadLines(dir.File("calls.txt")),
            (std::vector<std::string>{"Initialize(null)", "SetAPOType(handle, EFX)", "Free(handle)"}));
}

}  // namespace
}  // namespace zq
