#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
  void* graph = lib.Initialize(0, "iSST", "", nullptr, nullptr, ZQDSPAPI_HOST_STANDALONE);
  EXPECT_EQ(test::ReadLines(dir.File("calls.txt")),
            (std::vector<std::string>{"Initialize(null)", "SetAPOType(handle, EFX)"}));
  lib.Free(graph);
  EXPECT_EQ(test::ReadLines(dir.File("calls.txt")),
            (std::vector<std::string>{"Initialize(null)", "SetAPOType(handle, EFX)", "Free(handle)"}));
}

#if !defined(_WIN32)
// (POSIX: the variants are built there, and the library file is "Zelkav64.so".)
// A sibling that is present but lacks entry points: those it has are called, the
// others never, and the graph works as without a sibling. The library is copied
// into a folder of its own with the sibling beside it, as an installation would hold
// it. `sibling` is a built variant or, with `garbage`, a file that is no library.
struct SiblingCase {
  const char* sibling;
  std::vector<std::string> callsAfterFree;
};

class MissingEntryPointsTest : public ::testing::TestWithParam<SiblingCase> {};

TEST_P(MissingEntryPointsTest, OnlyPresentEntryPointsAreCalledAndTheGraphWorks) {
  namespace fs = std::filesystem;
  test::TempDir dir;
  test::ScopedEnv record("ZQCOMN64_RECORD", dir.File("calls.txt"));
  test::TestRegistry registry;
  fs::copy_file(test::BinDir() + "/Zelkav64.so", dir.File("Zelkav64.so"));
  if (std::string(GetParam().sibling) == "garbage") {
    std::ofstream(dir.File("ZQCOMN64.so")) << "not a library";
  } else {
    fs::copy_file(test::BinDir() + "/" + GetParam().sibling + ".so", dir.File("ZQCOMN64.so"));
  }
  {
    test::ZelkavLibrary lib(dir.path());
    ASSERT_TRUE(lib.loaded());
    void* graph = lib.Initialize(0, "iSST", "", nullptr, nullptr, ZQDSPAPI_HOST_STANDALONE);
    ASSERT_NE(graph, nullptr);
    lib.CreateComponent(graph, 0, 0, 48000, 48000);
    std::vector<int32_t> left(480, 0x100000), right(480, 0x100000);
    int32_t* channels[2] = {left.data(), right.data()};
    ZQBufferList buffers{channels};
    ZQStreamFormat in{2, 3, 480, 48000, {0, 1}, {0, 1}}, out = in;
    lib.Process(graph, &buffers, &in, &out);
    EXPECT_NE(left[0], 0);
    lib.DisposeComponent(graph, 0, 0);
    lib.Free(graph);
  }
  EXPECT_EQ(test::ReadLines(dir.File("calls.txt")), GetParam().callsAfterFree);
}

INSTANTIATE_TEST_SUITE_P(Siblings, MissingEntryPointsTest,
                         ::testing::Values(SiblingCase{"ZQCOMN64_partial", {"Initialize(null)", "Free(handle)"}},
                                           SiblingCase{"ZQCOMN64_bare", {}}, SiblingCase{"garbage", {}}),
                         [](const auto& info) {
                           const std::string name = info.param.sibling;
                           return name == "garbage" ? std::string("NotALibrary") : name.substr(9);
                         });
#endif

}  // namespace
}  // namespace zq
