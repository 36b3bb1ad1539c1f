#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "support/test_environment.h"
#include "zelkav_library.h"

namespace zq {
namespace {

std::set<std::string> RunLines(const std::string& command) {
  std::set<std::string> lines;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
      std::string s(line);
      while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
      if (!s.empty()) lines.insert(s);
    }
    pclose(p);
  }
  return lines;
}

TEST(LibraryExportsTest, ExportsExactlyTheListedFunctions) {
  const std::set<std::string> listed =
      RunLines("grep -E '^[[:space:]]+(ZQDSPAPI|DSPUAPI)_' " ZQ_SOURCE_DIR "/src/dspapi/Zelkav64.def | tr -d ' '");
  const std::set<std::string> exported =
      RunLines("nm -D --defined-only " + test::BinDir() + "/Zelkav64.so | awk '$2 == \"T\" {print $3}'");
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(exported, listed);
}

TEST(LibraryExportsTest, HostDrivesAGraphThroughTheExports) {
  test::TestRegistry registry;
  test::ZelkavLibrary lib;
  ASSERT_TRUE(lib.loaded());
  void* graph = lib.Initialize(0, "RTKUSB", "presetver:3", nullptr, nullptr, 2);
  ASSERT_NE(graph, nullptr);
  ZQStreamFormat in{6, 0x3F, 4, 48000, {}, {}}, out = in;
  EXPECT_EQ(lib.IsInputFormatSupported(graph, &in), 1);
  EXPECT_EQ(lib.IsOutputFormatSupported(graph, &out), 2);
  EXPECT_EQ(lib.IsOutputFormatSupported(graph, &out), 0);
  EXPECT_EQ(in.ChannelCount, 2);
  EXPECT_EQ(in.ChannelMask, 3u);
  EXPECT_EQ(in.FrameCount, 4);
  EXPECT_EQ(lib.SetIOFormat(graph, &in, &out), 0);
  int32_t left[4] = {0x10000000, 0, -0x10000000, 0x100}, right[4] = {0, 0, 0, 0};
  int32_t* channels[2] = {left, right};
  ZQBufferList buffers{channels};
  lib.Process(graph, &buffers, &in, &out);
  EXPECT_EQ(left[0], 0x08000000);
  EXPECT_EQ(left[2], -0x08000000);
  lib.CreateComponent(graph, 99, 0, 48000, 48000);  // unknown type: nothing happens
  lib.DisposeComponent(graph, 99, 0);
  lib.Free(graph);
}

TEST(LibraryExportsTest, NullGraphIsRefusedQuietly) {
  test::ZelkavLibrary lib;
  ASSERT_TRUE(lib.loaded());
  ZQStreamFormat format{6, 0, 0, 0, {}, {}};
  EXPECT_EQ(lib.IsInputFormatSupported(nullptr, &format), 0);
  lib.Process(nullptr, nullptr, nullptr, nullptr);
  lib.CreateComponent(nullptr, 0, 0, 0, 0);
  lib.Free(nullptr);
  EXPECT_EQ(format.ChannelCount, 6);
}

}  // namespace
}  // namespace zq
