#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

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

// The names hosts and tools call, written once by hand (host_exports.txt): neither the
// library nor its module-definition file may drop or add one.
TEST(LibraryExportsTest, ExportsExactlyTheNamesHostsCall) {
  const std::set<std::string> wanted = RunLines("grep -v '^#' " ZQ_SOURCE_DIR "/tests/e2e/host_exports.txt");
  const std::set<std::string> listed =
      RunLines("grep -E '^[[:space:]]+(ZQDSPAPI|DSPUAPI)_' " ZQ_SOURCE_DIR "/src/dspapi/Zelkav64.def | tr -d ' '");
  const std::set<std::string> exported =
      RunLines("nm -D --defined-only " + test::BinDir() + "/Zelkav64.so | awk '$2 == \"T\" {print $3}'");
  ASSERT_EQ(wanted.size(), 15u);
  EXPECT_EQ(exported, wanted);
  EXPECT_EQ(listed, wanted);
}

TEST(LibraryExportsTest, HostDrivesAGraphThroughTheExports) {
  test::TestRegistry registry;
  test::ZelkavLibrary lib;
  ASSERT_TRUE(lib.loaded());
  void* graph = lib.Initialize(0, "RTKUSB", "presetver:3", nullptr, nullptr, ZQDSPAPI_HOST_STANDALONE);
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

// A host naming more channels than it hands buffers for: every channel stays as it was
// (the component reads and writes up to eight channels, so a missing one is never used).
TEST(LibraryExportsTest, MissingChannelBufferLeavesEveryChannelUntouched) {
  test::TestRegistry registry;
  test::ZelkavLibrary lib;
  ASSERT_TRUE(lib.loaded());
  void* graph = lib.Initialize(0, "RTKUSB", "", nullptr, nullptr, ZQDSPAPI_HOST_STANDALONE);
  ASSERT_NE(graph, nullptr);
  ZQStreamFormat in{2, 3, 600, 48000, {}, {}}, out = in;
  ASSERT_EQ(lib.SetIOFormat(graph, &in, &out), 0);
  lib.CreateComponent(graph, 0, 0, 48000, 48000);
  const uint8_t on = 1;
  lib.SetParameter(graph, 0, ZQ_PARAM_IS_ENABLED, 0, &on, 1);  // the graph's enable switch
  lib.SetParameter(graph, 0, ZQ_IMMERSIVE_ENABLE, 0, &on, 1);  // the component's
  for (const int32_t frames : {480, 600}) {          // one piece, and pieces of 512
    for (const int32_t missing : {2, 5, 7}) {
      SCOPED_TRACE(testing::Message() << frames << " frames, channel " << missing << " missing");
      std::vector<std::vector<int32_t>> samples(8, std::vector<int32_t>(frames, 0x01000000));
      int32_t* channels[8];
      for (int c = 0; c < 8; ++c) channels[c] = samples[c].data();
      channels[missing] = nullptr;
      ZQBufferList buffers{channels};
      ZQStreamFormat pin = in, pout = out;
      pin.ChannelCount = 2;
      pout.ChannelCount = 8;
      pin.FrameCount = pout.FrameCount = frames;
      lib.Process(graph, &buffers, &pin, &pout);
      for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(std::count(samples[c].begin(), samples[c].end(), 0x01000000), frames) << "channel " << c;
      }
    }
  }
  lib.DisposeComponent(graph, 0, 0);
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
