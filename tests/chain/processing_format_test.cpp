// The one splitter of long buffers: every frame once, in order, in blocks the work
// areas hold, and the empty buffer as each caller needs it.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "chain/processing_format.h"

namespace zq {
namespace {

using Blocks = std::vector<std::pair<int32_t, int32_t>>;  // first frame, frames

Blocks Split(int32_t n, EmptyBuffer empty) {
  Blocks blocks;
  ForEachBlock(n, empty, [&](int32_t first, int32_t count) { blocks.emplace_back(first, count); });
  return blocks;
}

TEST(ForEachBlockTest, CoversEveryFrameOnceInBlocksTheWorkAreasHold) {
  struct Case {
    int32_t frames;
    Blocks blocks;
  };
  const Case cases[] = {
      {1, {{0, 1}}},
      {kBlockFrames, {{0, kBlockFrames}}},
      {kBlockFrames + 1, {{0, kBlockFrames}, {kBlockFrames, 1}}},
      {3 * kBlockFrames, {{0, kBlockFrames}, {kBlockFrames, kBlockFrames}, {2 * kBlockFrames, kBlockFrames}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Split(c.frames, EmptyBuffer::Skipped), c.blocks) << c.frames;
    EXPECT_EQ(Split(c.frames, EmptyBuffer::OnePass), c.blocks) << c.frames;
  }
}

TEST(ForEachBlockTest, AnEmptyOrNegativeBufferMakesOneEmptyPassOnlyWhenAsked) {
  for (int32_t frames : {0, -1, -kBlockFrames}) {
    EXPECT_TRUE(Split(frames, EmptyBuffer::Skipped).empty()) << frames;
    EXPECT_EQ(Split(frames, EmptyBuffer::OnePass), (Blocks{{0, 0}})) << frames;
  }
}

TEST(HeadroomTest, TheShiftAndTheGainAreTheSameTwelveDecibels) {
  int32_t samples[3] = {INT32_MAX, INT32_MIN, 4};
  TakeHeadroom(samples, 3);
  EXPECT_EQ(samples[0], static_cast<int32_t>(kHeadroomGain * INT32_MAX));
  EXPECT_EQ(samples[1], static_cast<int32_t>(kHeadroomGain * INT32_MIN));
  EXPECT_EQ(samples[2], 1);
}

}  // namespace
}  // namespace zq
