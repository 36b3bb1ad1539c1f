// Preset capture of the preset-capture host (host type 4) and its read-back.
#include <gtest/gtest.h>

#include "board_fixture.h"

namespace zq::test {
namespace {

TEST(PresetCapture, StoresAtTheElementIndexAndListsNamesAndCounts) {
  TestBoard t;
  t.Initialize(nullptr, 4);
  ASSERT_TRUE(t.board.ready);
  const int32_t values[3] = {11, 12, 13};
  HiFi2_Board_WriteValues(&t.board, 62, 0x3F0000 + 5, L"ParamId_FIRs + i", values, 3, 1000);
  EXPECT_EQ(t.board.bytesSent, 0u) << "captured values are not counted";

  EXPECT_EQ(HiFi2_Board_GetPresetList(&t.board, nullptr, 0), 69);
  std::vector<PresetEntry> list(69);
  ASSERT_EQ(HiFi2_Board_GetPresetList(&t.board, list.data(), 1), 69);
  EXPECT_STREQ(list[62].name, "ParamId_FIRs + i");
  EXPECT_EQ(list[62].index, 62);
  EXPECT_EQ(list[62].count, 8);
  EXPECT_STREQ(list[3].name, "");
  EXPECT_EQ(list[3].index, 3);
  EXPECT_EQ(list[3].count, 0);

  int32_t copy[8];
  std::fill(std::begin(copy), std::end(copy), -1);
  EXPECT_EQ(HiFi2_Board_GetPresetValues(&t.board, 62, copy, 8), 8);
  EXPECT_EQ(std::vector<int32_t>(copy, copy + 8), (std::vector<int32_t>{0, 0, 0, 0, 0, 11, 12, 13}));

  // A later write keeps the other elements, and a new name replaces the old one.
  HiFi2_Board_WriteValue(&t.board, 62, 0x3F0000, L"renamed", 99, 1000);
  std::fill(std::begin(copy), std::end(copy), -1);
  HiFi2_Board_GetPresetValues(&t.board, 62, copy, 8);
  EXPECT_EQ(std::vector<int32_t>(copy, copy + 8), (std::vector<int32_t>{99, 0, 0, 0, 0, 11, 12, 13}));
  HiFi2_Board_GetPresetList(&t.board, list.data(), 1);
  EXPECT_STREQ(list[62].name, "renamed");
}

TEST(PresetCapture, OutOfRangeRequestsAreClampedOrRefused) {
  TestBoard t;
  t.Initialize(nullptr, 4);
  HiFi2_Board_WriteValues(&t.board, 1, 0x20000, L"ParamId_InputGain", std::vector<int32_t>{5, 6}.data(), 2, 1000);

  int32_t copy[4] = {-1, -1, -1, -1};
  EXPECT_EQ(HiFi2_Board_GetPresetValues(&t.board, 1, copy, 4), 2) << "more than captured is clamped";
  EXPECT_EQ(std::vector<int32_t>(copy, copy + 4), (std::vector<int32_t>{5, 6, -1, -1}));
  EXPECT_EQ(HiFi2_Board_GetPresetValues(&t.board, 69, copy, 1), 0);
  EXPECT_EQ(HiFi2_Board_GetPresetValues(&t.board, -1, copy, 1), 0);
  EXPECT_EQ(HiFi2_Board_GetPresetValues(&t.board, 1, copy, -3), 0);
}

TEST(PresetCapture, ElementIndexesThatAreHugeOrWrapAreRejected) {
  PresetCapture capture;
  const int32_t value = 1;
  struct Case {
    int32_t index;
    uint32_t address;
    int32_t count;
    bool stored;
  };
  const Case cases[] = {
      {62, 0x3F0000, 128, true},            // element 0
      {62, 0x3F0000 + 0xFFFF, 1, true},     // the last element of its range
      {62, 0x3F0000 + 0x10000, 1, false},   // beyond its range: huge
      {62, 0x10000, 1, false},              // below its base: wraps
      {0, 0xFFFFFFFF, 1, false},            // wraps
      {69, 0x460000, 1, false},             // no such parameter
  };
  for (const Case& c : cases) {
    std::vector<int32_t> values(static_cast<size_t>(c.count), value);
    EXPECT_EQ(CaptureValues(capture, c.index, c.address, "n", values.data(), c.count), c.stored)
        << c.index << " @ " << std::hex << c.address;
  }
  EXPECT_EQ(capture.values[62].size(), 0x10000u);
  EXPECT_TRUE(capture.values[0].empty());
}

}  // namespace
}  // namespace zq::test
