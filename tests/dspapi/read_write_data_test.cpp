#include "dspapi/read_write_data.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "boardlink/board_fixture.h"
#include "dspapi/components.h"
#include "dspapi/parameters.h"
#include "graph_fixture.h"
#include "recording_board_graph.h"

namespace zq {
namespace {

class ReadWriteDataTest : public test::GraphFixture {
 protected:
  int64_t Call(int32_t type, const std::vector<uint8_t>& input = {}) {
    std::fill(std::begin(out_), std::end(out_), 0xEE);
    const uint8_t* in = input.empty() ? nullptr : input.data();
    return ReadWriteData(graph_, 0, type, in, static_cast<int32_t>(input.size()), out_);
  }
  int32_t IntAt(size_t offset) const {
    int32_t v;
    std::memcpy(&v, out_ + offset, 4);
    return v;
  }
  float FloatAt(size_t offset) const {
    float v;
    std::memcpy(&v, out_ + offset, 4);
    return v;
  }
  uint8_t out_[69 * 16 + 16];
};

TEST_F(ReadWriteDataTest, WithoutBoardLinkReadsGiveZeroButStillWrite) {
  struct Case {
    int32_t type;
    int64_t bytes;
  };
  for (const Case& c :
       {Case{ZQ_DATA_TRANSFER_RATE, 8}, Case{ZQ_DATA_SOFT_MUTE_IS_MUTED, 1}, Case{ZQ_DATA_MODULE_VERSION, 4},
        Case{ZQ_DATA_DSP_CYCLE_COUNT, 4}, Case{ZQ_DATA_DSP_FRAME_COUNT, 4}, Case{ZQ_DATA_PROCESSED_FIRST_BUFFER, 1},
        Case{ZQ_DATA_INPUT_LEVEL_METERS, 8}, Case{ZQ_DATA_OUTPUT_LEVEL_METERS, 8},
        Case{ZQ_DATA_BYTES_RECEIVED_STATS, 12}, Case{ZQ_DATA_BYTES_SENT_STATS, 12}}) {
    EXPECT_EQ(Call(c.type), c.bytes) << c.type;
    for (int64_t i = 0; i < c.bytes; ++i) EXPECT_EQ(out_[i], 0) << c.type << " byte " << i;
    EXPECT_EQ(out_[c.bytes], 0xEE) << c.type << ": nothing beyond what the type writes";
  }
  for (int32_t type :
       {ZQ_DATA_SOFT_MUTE, ZQ_DATA_CAPTURE_LEVEL_METERS, ZQ_DATA_SEND_BYTES_RECEIVED, ZQ_DATA_SEND_BYTES_SENT})
    EXPECT_EQ(Call(type, {1, 0, 0, 0}), 0) << type;
}

TEST_F(ReadWriteDataTest, CountersAreSetWithAnInputAndReadWithout) {
  EXPECT_EQ(Call(ZQ_DATA_BYTES_SENT_COUNTER, {100, 0, 0, 0}), 0);
  EXPECT_EQ(Call(-39), 4);
  EXPECT_EQ(IntAt(0), 100);
  const uint8_t present = 0;
  EXPECT_EQ(ReadWriteData(graph_, 0, ZQ_DATA_BYTES_RECEIVED_COUNTER, &present, 0, out_), 0)
      << "a present but empty input is refused, not read";
  EXPECT_EQ(Call(-40), 4);
  EXPECT_EQ(IntAt(0), 0);
}

TEST_F(ReadWriteDataTest, PresetListNeverOverrunsTheHostsEntries) {
  EXPECT_EQ(Call(-24), 4);
  EXPECT_EQ(IntAt(0), 69);
  EXPECT_EQ(Call(ZQ_DATA_PRESET_LIST, {69, 0, 0, 0}), 69 * 16);
  EXPECT_EQ(out_[69 * 16], 0xEE);
  EXPECT_EQ(Call(ZQ_DATA_PRESET_LIST, {2, 0, 0, 0}), 32);
  EXPECT_EQ(out_[32], 0xEE) << "a host asking for 2 entries gets 2";
  EXPECT_EQ(Call(ZQ_DATA_PRESET_LIST, {0xFF, 0xFF, 0xFF, 0xFF}), 0);
  EXPECT_EQ(Call(ZQ_DATA_PRESET_LIST, {200, 0, 0, 0}), 69 * 16);
  EXPECT_EQ(Call(ZQ_DATA_PRESET_VALUES, {3, 0, 0, 0, 5, 0, 0, 0}), 0) << "nothing captured";
  EXPECT_EQ(Call(ZQ_DATA_PRESET_VALUES, {3, 0, 0, 0}), 0) << "short input";
}

TEST_F(ReadWriteDataTest, SoftMuteRequestRampsAndShortOrMissingDataIsRefused) {
  graph_->SoftMute.SampleRate = 48000;
  RecomputeSoftMuteFactors(graph_->SoftMute);
  EXPECT_EQ(Call(ZQ_DATA_SOFT_MUTE, {1}), 0);
  EXPECT_EQ(graph_->SoftMute.SoftMuteRamp, graph_->SoftMute.RampDown);
  EXPECT_EQ(Call(ZQ_DATA_SOFT_MUTE, {0}), 0);
  EXPECT_EQ(graph_->SoftMute.SoftMuteRamp, graph_->SoftMute.RampUp);
  const float before = graph_->SoftMute.SoftMuteRamp;
  EXPECT_EQ(Call(-30), 0);
  EXPECT_EQ(graph_->SoftMute.SoftMuteRamp, before);
  EXPECT_EQ(ReadWriteData(graph_, 0, ZQ_DATA_MODULE_VERSION, nullptr, 0, nullptr), 0) << "no output to write to";
}

TEST_F(ReadWriteDataTest, OtherTypesGoToTheComponent) {
  for (int32_t type : {-17, -20, -23, -26, -29, -45, -15, 0, 7}) EXPECT_EQ(Call(type), 0) << type;
  // With a component in the slot its own types reach it, input and output as given;
  // the graph's types never do.
  CreateComponent(graph_, test::kFakeComponentType, 0, 48000, 48000);
  test::FakeComponentState* fake = test::AsFake(graph_->ComponentSlots[0]);
  ASSERT_NE(fake, nullptr);
  for (int32_t type : {0, 7, 0x7FFFFFFF, -15, -17, -23, -26, -29, -45, INT32_MIN}) {
    EXPECT_EQ(Call(type, {1, 2, 3}), 7) << type;
    EXPECT_EQ(fake->lastDataType, type);
    EXPECT_EQ(fake->lastDataSize, 3);
    EXPECT_EQ(IntAt(0), type);
  }
  fake->lastDataType = 12345;
  for (int32_t type : {ZQ_DATA_TRANSFER_RATE, ZQ_DATA_PRESET_LIST, ZQ_DATA_PRESET_VALUES, ZQ_DATA_SOFT_MUTE,
                       ZQ_DATA_BYTES_SENT_STATS}) {
    Call(type, {0, 0, 0, 0});
    EXPECT_EQ(fake->lastDataType, 12345) << type << " is the graph's";
  }
  EXPECT_EQ(ReadWriteData(graph_, 1, 7, nullptr, 0, out_), 0) << "an empty slot";
  DisposeComponent(graph_, test::kFakeComponentType, 0);
}

// A running board link on the iSST platform with a recording transport.
class ReadWriteDataBoardTest : public test::RecordingBoardGraphTest {
 protected:
  // A type that answers two floats (left, right) in its 8 output bytes.
  void ExpectFloatPair(int32_t type, float left, float right) {
    ASSERT_EQ(ReadWriteData(graph_, 0, type, nullptr, 0, out_), 8) << type;
    float read[2];
    std::memcpy(read, out_, 8);
    EXPECT_EQ(read[0], left) << type;
    EXPECT_EQ(read[1], right) << type;
  }
  uint8_t out_[16] = {};
};

TEST_F(ReadWriteDataBoardTest, MetersAreFractionsOfFullScale) {
  log_->Answer(16, 1073741824);
  log_->Answer(17, -2147483647);
  ExpectFloatPair(ZQ_DATA_INPUT_LEVEL_METERS, 0.5f, -1.0f);
  log_->Answer(13, 7);
  EXPECT_EQ(ReadWriteData(graph_, 0, ZQ_DATA_SOFT_MUTE_IS_MUTED, nullptr, 0, out_), 1);
  EXPECT_EQ(out_[0], 1);
  EXPECT_EQ(graph_->Board.bytesReceived, 12u);
}

TEST_F(ReadWriteDataBoardTest, MuteIsSentWithItsPriorityAndUnmuteWithZero) {
  graph_->OutputFormat.SampleRate = 48000;
  const uint8_t minGain[4] = {0x00, 0x00, 0x00, 0x3F};  // 0.5f
  SetParameter(graph_, 0, ZQ_PARAM_SOFT_MUTE_MIN_GAIN, 0, minGain, 4);
  const uint8_t mute = 1, unmute = 0;
  EXPECT_EQ(ReadWriteData(graph_, 0, ZQ_DATA_SOFT_MUTE, &mute, 1, nullptr), 0);
  const int32_t rampDown = HalfGainToQ23(graph_->SoftMute.RampDown);
  EXPECT_EQ(ReadWriteData(graph_, 0, ZQ_DATA_SOFT_MUTE, &unmute, 1, nullptr), 0);
  const int32_t rampUp = HalfGainToQ23(graph_->SoftMute.RampUp);
  // Each request waits until its value has left the queue; the transport may still be
  // receiving the last block, so look until both values arrived (bounded).
  std::vector<int32_t> rampValues;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  do {
    rampValues.clear();
    for (const test::SentBlock& block : log_->Sends()) {
      for (const test::BlockEntry& entry : test::ParseBlock(block.words)) {
        if (entry.index == 12) rampValues.insert(rampValues.end(), entry.values.begin(), entry.values.end());
      }
    }
    if (rampValues.size() >= 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(rampValues, (std::vector<int32_t>{rampDown, rampUp}));
}

// Each read type asks for its own catalogue indexes, in the order the host expects
// them in the output (every index answers a different value here).
TEST_F(ReadWriteDataBoardTest, ReadTypesAskForTheirOwnCatalogueIndexes) {
  for (uint32_t index = 9; index <= 25; ++index) log_->Answer(index, static_cast<int32_t>(1000 + index));
  struct ReadCase {
    int32_t type;
    std::vector<int32_t> indexes;
  };
  for (const ReadCase& c :
       {ReadCase{ZQ_DATA_MODULE_VERSION, {8}}, ReadCase{ZQ_DATA_DSP_CYCLE_COUNT, {9}},
        ReadCase{ZQ_DATA_DSP_FRAME_COUNT, {10}}, ReadCase{ZQ_DATA_BYTES_RECEIVED_STATS, {20, 21, 22}},
        ReadCase{ZQ_DATA_BYTES_SENT_STATS, {23, 24, 25}}}) {
    uint8_t out[12] = {};
    ASSERT_EQ(ReadWriteData(graph_, 0, c.type, nullptr, 0, out), static_cast<int64_t>(4 * c.indexes.size())) << c.type;
    for (size_t i = 0; i < c.indexes.size(); ++i) {
      int32_t value;
      std::memcpy(&value, out + 4 * i, 4);
      // The module version 1.1.19.8 arrives as its four bytes.
      const int32_t expected = c.indexes[i] == 8 ? 0x08130101 : 1000 + c.indexes[i];
      EXPECT_EQ(value, expected) << "type " << c.type << " item " << i;
    }
  }
  log_->Answer(18, 1073741824);
  log_->Answer(19, -1073741824);
  ExpectFloatPair(ZQ_DATA_OUTPUT_LEVEL_METERS, 0.5f, -0.5f);
  log_->Answer(14, 0);
  EXPECT_EQ(ReadWriteData(graph_, 0, ZQ_DATA_PROCESSED_FIRST_BUFFER, nullptr, 0, out_), 1);
  EXPECT_EQ(out_[0], 0);
}

// A request whose value is cut short is refused before anything reaches the board: the
// writes that follow in full are the only ones the transport sees.
TEST_F(ReadWriteDataBoardTest, ShortInputIsRefusedBeforeItReachesTheBoard) {
  const uint8_t bytes[4] = {9, 0, 0, 0};
  for (int32_t type : {ZQ_DATA_CAPTURE_LEVEL_METERS, ZQ_DATA_SEND_BYTES_RECEIVED, ZQ_DATA_SEND_BYTES_SENT}) {
    for (int32_t size = 0; size < (type == -38 ? 1 : 4); ++size) {
      EXPECT_EQ(ReadWriteData(graph_, 0, type, bytes, size, nullptr), 0) << type << " with " << size << " bytes";
    }
  }
  uint8_t entries[16 * 4];
  std::memset(entries, 0xEE, sizeof entries);
  for (int32_t size = 1; size < 4; ++size) {
    EXPECT_EQ(ReadWriteData(graph_, 0, ZQ_DATA_PRESET_LIST, bytes, size, entries), 0)
        << "-24 with " << size << " bytes";
  }
  EXPECT_EQ(entries[0], 0xEE) << "a refused preset list writes nothing";

  const uint8_t on = 1, received[4] = {41, 0, 0, 0}, sent[4] = {42, 0, 0, 0};
  EXPECT_EQ(ReadWriteData(graph_, 0, ZQ_DATA_CAPTURE_LEVEL_METERS, &on, 1, nullptr), 0);
  EXPECT_EQ(ReadWriteData(graph_, 0, ZQ_DATA_SEND_BYTES_RECEIVED, received, 4, nullptr), 0);
  EXPECT_EQ(ReadWriteData(graph_, 0, ZQ_DATA_SEND_BYTES_SENT, sent, 4, nullptr), 0);
  std::vector<std::pair<int32_t, int32_t>> writes;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  do {
    writes.clear();
    for (const test::SentBlock& block : log_->Sends()) {
      for (const test::BlockEntry& entry : test::ParseBlock(block.words)) {
        if (entry.index != 15 && entry.index != 20 && entry.index != 23) continue;
        for (const int32_t value : entry.values) writes.emplace_back(entry.index, value);
      }
    }
    if (writes.size() >= 3) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < deadline);
  std::sort(writes.begin(), writes.end());  // sent in the order of their priorities
  EXPECT_EQ(writes, (std::vector<std::pair<int32_t, int32_t>>{{15, 1}, {20, 41}, {23, 42}}));
}

}  // namespace
}  // namespace zq
