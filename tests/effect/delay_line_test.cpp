#include "effect/delay_line.h"

#include <gtest/gtest.h>

#include <ostream>

#include <numeric>
#include <vector>

namespace zq {
namespace {

// A stream of numbered samples delayed block by block must come out as the same stream
// shifted by D, whatever the block sizes; the line starts with its own marked content.
struct DelayCase {
  int32_t delay;
  std::vector<int32_t> blocks;
};
void PrintTo(const DelayCase& c, std::ostream* os) {
  *os << "delay " << c.delay << ", " << c.blocks.size() << " blocks";
}

class DelayBlockTest : public ::testing::TestWithParam<DelayCase> {};

TEST_P(DelayBlockTest, IsAnExactDelayAcrossBlocks) {
  const DelayCase& c = GetParam();
  std::vector<int32_t> line(kDelayLineWords);
  for (int32_t j = 0; j < c.delay; ++j) line[j] = -1000 - j;  // "before the stream", oldest first
  std::vector<int32_t> scratch(512, 0x5a5a5a5a);
  int32_t next = 0, position = 0;
  for (int32_t n : c.blocks) {
    std::vector<int32_t> buffer(n);
    std::iota(buffer.begin(), buffer.end(), next);
    next += n;
    DelayBlock(buffer.data(), scratch.data(), c.delay, n, line.data());
    for (int32_t i = 0; i < n; ++i, ++position) {
      const int32_t expected = position < c.delay ? -1000 - position : position - c.delay;
      ASSERT_EQ(buffer[i], expected) << "output " << position;
    }
  }
  for (int32_t j = 0; j < c.delay; ++j) {
    const int32_t expected = next - c.delay + j;
    EXPECT_EQ(line[j], expected < 0 ? -1000 - (expected + c.delay) : expected) << "line " << j;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DelayBlockTest,
                         ::testing::Values(DelayCase{55, {4}}, DelayCase{55, {512}}, DelayCase{55, {4, 4, 100, 1, 512}},
                                           DelayCase{55, {55, 55, 56, 54}}, DelayCase{128, {512, 3, 128, 129}},
                                           DelayCase{1, {1, 2, 512}}));

TEST(DelayBlockTest, NamedExamples) {
  // n = 4, D = 55: the outputs are line[0..3]; the line keeps 4..54 then the inputs.
  std::vector<int32_t> line(kDelayLineWords);
  std::iota(line.begin(), line.begin() + 55, 100);
  std::vector<int32_t> buffer = {1, 2, 3, 4}, scratch(4);
  DelayBlock(buffer.data(), scratch.data(), 55, 4, line.data());
  EXPECT_EQ(buffer, (std::vector<int32_t>{100, 101, 102, 103}));
  for (int32_t j = 0; j < 51; ++j) EXPECT_EQ(line[j], 104 + j);
  EXPECT_EQ(std::vector<int32_t>(line.begin() + 51, line.begin() + 55), (std::vector<int32_t>{1, 2, 3, 4}));

  // n = 512: output[55] = input[0].
  std::vector<int32_t> block(512), work(55);
  std::iota(block.begin(), block.end(), 7000);
  DelayBlock(block.data(), work.data(), 55, 512, line.data());
  EXPECT_EQ(block[55], 7000);

  // D = 0 leaves the buffer alone.
  std::vector<int32_t> same = {9, 8, 7};
  DelayBlock(same.data(), work.data(), 0, 3, line.data());
  EXPECT_EQ(same, (std::vector<int32_t>{9, 8, 7}));
}

}  // namespace
}  // namespace zq
