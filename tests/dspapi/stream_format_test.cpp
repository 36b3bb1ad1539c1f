#include "dspapi/stream_format.h"

#include <gtest/gtest.h>

#include <array>

namespace zq {
namespace {

struct MaskCase {
  uint32_t mask;
  std::array<uint8_t, 8> slots;
  std::array<uint8_t, 8> speakers;
};

class SetChannelMaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(SetChannelMaskTest, DerivesSlotsAndSpeakers) {
  StreamFormat format{};
  format.ChannelCount = 5;
  std::fill(std::begin(format.SlotSpeakers), std::end(format.SlotSpeakers), 0xEE);
  SetChannelMask(&format, GetParam().mask);
  EXPECT_EQ(format.ChannelMask, GetParam().mask);
  EXPECT_EQ(format.ChannelCount, 5) << "the channel count is neither read nor changed";
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(format.ChannelSlots[k], GetParam().slots[k]) << "channel " << k;
    EXPECT_EQ(format.SlotSpeakers[k], GetParam().speakers[k]) << "slot " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Masks, SetChannelMaskTest,
    ::testing::Values(MaskCase{0x63F, {0, 1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6, 10, 11}},
                      MaskCase{0x60F, {0, 1, 2, 3, 6, 7, 0, 0}, {1, 2, 3, 4, 0, 0, 10, 11}},
                      MaskCase{0x41, {0, 0, 0, 0, 0, 0, 0, 0}, {7, 0, 0, 0, 0, 0, 0, 0}},
                      MaskCase{0, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
                      // More than eight bits: the eight lowest map; bits 18+ go to slot 0.
                      MaskCase{0xFFFFFFFF, {0, 1, 2, 3, 4, 5, 0, 1}, {7, 8, 3, 4, 5, 6, 0, 0}},
                      MaskCase{0x80000003, {0, 1, 0, 0, 0, 0, 0, 0}, {32, 2, 0, 0, 0, 0, 0, 0}}));

}  // namespace
}  // namespace zq
