// The C boundary as a host meets it: every export taking a graph refuses a null one
// without touching what it was given, and Clear reaches the component through the
// export.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "support/test_environment.h"
#include "zelkav_library.h"

namespace zq {
namespace {

TEST(ExportGuardsTest, EveryGraphCallRefusesANullGraph) {
  test::ZelkavLibrary lib;
  ASSERT_TRUE(lib.loaded());
  ZQStreamFormat in{6, 0x3F, 4, 48000, {}, {}}, out = in;
  const ZQStreamFormat given = in;
  const uint8_t data[4] = {1, 0, 0, 0};
  uint8_t output[16];
  std::memset(output, 0xEE, sizeof output);

  EXPECT_EQ(lib.SetParameter(nullptr, 0, ZQ_PARAM_IS_ENABLED, 0, data, 1), 0);
  EXPECT_EQ(lib.ReadWriteData(nullptr, 0, ZQ_DATA_BYTES_SENT_COUNTER, nullptr, 0, output), 0);
  EXPECT_EQ(lib.ReadWriteData(nullptr, 0, 7, data, 4, output), 0);
  EXPECT_EQ(lib.IsInputFormatSupported(nullptr, &in), 0);
  EXPECT_EQ(lib.IsOutputFormatSupported(nullptr, &out), 0);
  EXPECT_EQ(lib.SetIOFormat(nullptr, &in, &out), 0);
  lib.CreateComponent(nullptr, 0, 0, 48000, 48000);
  lib.DisposeComponent(nullptr, 0, 0);
  lib.Clear(nullptr, -1);
  lib.Clear(nullptr, 0);
  lib.OnIdle(nullptr);
  lib.SetInputGain(nullptr, 0.5f);
  int32_t left[4] = {1, 2, 3, 4};
  int32_t* channels[1] = {left};
  ZQBufferList buffers{channels};
  lib.Process(nullptr, &buffers, &in, &out);
  lib.Free(nullptr);

  EXPECT_EQ(std::memcmp(&in, &given, sizeof in), 0) << "the formats are not adjusted";
  EXPECT_EQ(std::memcmp(&out, &given, sizeof out), 0);
  EXPECT_TRUE(std::all_of(std::begin(output), std::end(output), [](uint8_t b) { return b == 0xEE; }));
  EXPECT_EQ(left[3], 4);
}

// A component that ran loud audio still rings into a silent block; a Clear of its id,
// or of every id, makes the next block start from silence.
TEST(ExportGuardsTest, ClearReachesTheComponentThroughTheExport) {
  test::TestRegistry registry;
  test::ZelkavLibrary lib;
  ASSERT_TRUE(lib.loaded());
  void* graph = lib.Initialize(0, "RTKUSB", "", nullptr, nullptr, ZQDSPAPI_HOST_STANDALONE);
  ASSERT_NE(graph, nullptr);
  constexpr int32_t kFrames = 480;
  ZQStreamFormat in{2, 3, kFrames, 48000, {}, {}}, out = in;
  ASSERT_EQ(lib.SetIOFormat(graph, &in, &out), 0);
  lib.CreateComponent(graph, 0, 0, 48000, 48000);
  // Enabled, unity gains, a neutral limiter (threshold 0 dB, ratio 1, no release).
  auto set = [&](int32_t code, const void* data, int32_t size) {
    return lib.SetParameter(graph, 0, code, 0, static_cast<const uint8_t*>(data), size);
  };
  const uint8_t on = 1;
  const float one = 1.0f, gains[11] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, limiter[3] = {0.0f, 1.0f, 0.0f};
  ASSERT_EQ(set(-2, &on, 1), 1);  // the graph's enable switch
  ASSERT_EQ(set(-6, &on, 1), 1);  // the component's
  lib.SetInputGain(graph, 1.0f);
  ASSERT_EQ(set(-5, &one, 4), 4);
  ASSERT_EQ(set(3, gains, 44), 44);
  ASSERT_EQ(set(6, limiter, 12), 12);

  std::vector<int32_t> left(kFrames), right(kFrames);
  int32_t* channels[2] = {left.data(), right.data()};
  ZQBufferList buffers{channels};
  std::mt19937 random(7);
  auto loud = [&] {
    for (int32_t i = 0; i < kFrames; ++i) {
      left[i] = static_cast<int32_t>(random() % 0x04000000) - 0x02000000;
      right[i] = static_cast<int32_t>(random() % 0x04000000) - 0x02000000;
    }
    ZQStreamFormat pin = in, pout = out;
    lib.Process(graph, &buffers, &pin, &pout);
  };
  // The samples a silent block comes out with that are not silent.
  auto ringing = [&] {
    std::fill(left.begin(), left.end(), 0);
    std::fill(right.begin(), right.end(), 0);
    ZQStreamFormat pin = in, pout = out;
    lib.Process(graph, &buffers, &pin, &pout);
    return std::count_if(left.begin(), left.end(), [](int32_t s) { return s != 0; }) +
           std::count_if(right.begin(), right.end(), [](int32_t s) { return s != 0; });
  };

  loud();
  EXPECT_GT(ringing(), 0) << "without a clear the filters ring on";
  loud();
  lib.Clear(graph, 5);  // an empty slot: the component is not cleared
  EXPECT_GT(ringing(), 0);
  loud();
  lib.Clear(graph, 0);
  EXPECT_EQ(ringing(), 0);
  loud();
  lib.Clear(graph, -1);
  EXPECT_EQ(ringing(), 0);

  lib.DisposeComponent(graph, 0, 0);
  lib.Free(graph);
}

}  // namespace
}  // namespace zq
