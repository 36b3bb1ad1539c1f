// The whole immersive render gives the same words and leaves the same filter state on
// every kernel path the processor offers, for stereo and multichannel blocks, split
// sequences of block sizes, extreme inputs and any delay.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "chain/immersive_render.h"
#include "component/immersive_component.h"
#include "effect/effect_kernels.h"
#include "effect/limiter.h"

namespace zq {
namespace {

constexpr int32_t kBlockSizes[] = {1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 33, 480, 512};

// A component record as the graph makes it (zeroed, then initialised), without a board.
struct Record {
  ImmersiveComponent* c = static_cast<ImmersiveComponent*>(std::calloc(1, sizeof(ImmersiveComponent)));
  explicit Record(unsigned seed) {
    ImmersiveInit(&c->State.Header);
    ImmersiveState& s = c->State;
    std::mt19937 random(seed);
    for (int32_t& g : s.SpatialGains) g = static_cast<int32_t>(random() % 0x30000000u) - 0x8000000;
    s.ItuDelay = static_cast<int32_t>(random() % 129);
    SetupLimiter(s.LimiterParameters, 0.0005, 0.001, -6.0f, 4.0f, 1.0f, 48000);
  }
  ~Record() { std::free(c); }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
  ImmersiveState& s() { return c->State; }
};

std::vector<int32_t> Input(int32_t kind, int32_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<int32_t> v(n);
  for (int32_t i = 0; i < n; ++i) {
    switch (kind) {
      case 0: v[i] = static_cast<int32_t>(random() & 0xffffff00u) >> 3; break;  // within the headroom
      case 1: v[i] = static_cast<int32_t>(random()); break;                      // any word
      case 2: v[i] = i % 2 ? INT32_MIN : 0x7fffff00; break;                      // alternating extremes
      default: v[i] = INT32_MIN; break;                                          // the most negative word
    }
  }
  return v;
}

class ImmersivePathsTest : public ::testing::TestWithParam<KernelPath> {
 protected:
  void SetUp() override {
    if (!KernelPathAvailable(GetParam())) GTEST_SKIP() << KernelPathName(GetParam()) << " not offered";
  }
  void TearDown() override { UseKernelPath(chosen_); }
  const KernelPath chosen_ = ActiveKernelPath();
};

TEST_P(ImmersivePathsTest, RenderEqualsThePortablePathWordForWord) {
  for (int32_t channels : {2, 4, 6, 8}) {
    for (int32_t kind = 0; kind < 4; ++kind) {
      Record reference(7 + kind), fast(7 + kind);
      for (int32_t n : kBlockSizes) {
        std::vector<std::vector<int32_t>> a(channels), b;
        for (int32_t c = 0; c < channels; ++c) a[c] = Input(kind, n, 100 * n + c);
        b = a;
        std::vector<int32_t*> pa(channels), pb(channels);
        for (int32_t c = 0; c < channels; ++c) {
          pa[c] = a[c].data();
          pb[c] = b[c].data();
        }
        UseKernelPath(KernelPath::kPortable);
        ImmersiveRender(reference.s(), pa.data(), channels, n);
        UseKernelPath(GetParam());
        ImmersiveRender(fast.s(), pb.data(), channels, n);
        ASSERT_EQ(b, a) << channels << " channels, input kind " << kind << ", n " << n;
      }
      const ImmersiveState& r = reference.s();
      const ImmersiveState& f = fast.s();
      for (int32_t k = 0; k < kImmersiveBiquadCount; ++k) {
        EXPECT_EQ(0, std::memcmp(f.Biquads[k].State, r.Biquads[k].State, sizeof r.Biquads[k].State)) << "biquad " << k;
      }
      EXPECT_EQ(0, std::memcmp(f.FirHistories, r.FirHistories, sizeof r.FirHistories));
      EXPECT_EQ(0, std::memcmp(f.DelayLines, r.DelayLines, sizeof r.DelayLines));
      for (int32_t c = 0; c < 2; ++c) {
        EXPECT_EQ(f.Limiters[c].Envelope[0], r.Limiters[c].Envelope[0]);
        EXPECT_EQ(f.Limiters[c].Gain[1], r.Limiters[c].Gain[1]);
      }
    }
  }
}

// The render is sample by sample underneath, so how a stream is cut into calls must not
// change a word: calls of a few frames take shorter routes than whole blocks.
TEST(ImmersiveBlockSplitTest, AnySplitOfAStreamGivesTheWordsOfOneCall) {
  const KernelPath chosen = ActiveKernelPath();
  constexpr int32_t kSplit[] = {1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 33, 1, 1, 64, 5, 127, 13, 127};  // 480 frames
  constexpr int32_t kTotal = 480;
  for (KernelPath path : kAllKernelPaths) {
    if (!UseKernelPath(path)) continue;
    for (int32_t kind = 0; kind < 3; ++kind) {
      Record whole(11 + kind), pieces(11 + kind);
      std::vector<int32_t> left = Input(kind, kTotal, 5), right = Input(kind, kTotal, 6);
      std::vector<int32_t> left2 = left, right2 = right;
      int32_t* channels[2] = {left.data(), right.data()};
      ImmersiveRender(whole.s(), channels, 2, kTotal);
      int32_t done = 0;
      for (int32_t n : kSplit) {
        int32_t* piece[2] = {left2.data() + done, right2.data() + done};
        ImmersiveRender(pieces.s(), piece, 2, n);
        done += n;
      }
      ASSERT_EQ(done, kTotal);
      EXPECT_EQ(left2, left) << KernelPathName(path) << ", input kind " << kind;
      EXPECT_EQ(right2, right) << KernelPathName(path) << ", input kind " << kind;
    }
  }
  UseKernelPath(chosen);
}

INSTANTIATE_TEST_SUITE_P(Paths, ImmersivePathsTest, ::testing::Values(KernelPath::kAvx2, KernelPath::kAvx512),
                         [](const ::testing::TestParamInfo<KernelPath>& info) {
                           return std::string(KernelPathName(info.param));
                         });

}  // namespace
}  // namespace zq
