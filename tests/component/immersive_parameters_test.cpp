// The component's parameter codes: what each stores, consumes and forwards, and the
// refusal of short payloads.
#include <cmath>
#include <cstring>

#include "boardlink/board_values.h"
#include "boardlink/hifi2_board.h"
#include "dspapi/components.h"
#include "dspapi/parameters.h"
#include "effect/biquad.h"
#include "component/immersive_tables.h"
#include "effect/limiter.h"
#include "effect/sample_helpers.h"
#include "immersive_fixture.h"

namespace zq::test {
namespace {

using ImmersiveParametersTest = ImmersiveFixture;

// Lets the audio side take over what the control side published.
void Adopt(ImmersiveComponent& c) { AdoptImmersiveSettings(c); }

// Each code is tried twice, first one byte short and then one byte long. The return value is the
// number of bytes consumed, so 0 means refused and an overlong payload still reports the code's
// own size.
TEST_F(ImmersiveParametersTest, EachCodeConsumesItsBytesAndAShortPayloadChangesNothing) {
  struct Case {
    int32_t code;
    int32_t bytes;
  };
  const Case cases[] = {
      {ZQ_IMMERSIVE_LEVEL, 4},        {ZQ_IMMERSIVE_LEVEL_ALT, 4},      {ZQ_IMMERSIVE_LOCK, 1},
      {ZQ_IMMERSIVE_ENABLE, 1},       {ZQ_IMMERSIVE_IGNORED_FLOAT, 4},  {ZQ_IMMERSIVE_SPATIAL_GAINS, 44},
      {ZQ_IMMERSIVE_STORED_FLOAT, 4}, {ZQ_IMMERSIVE_STORED_FLOATS, 48}, {ZQ_IMMERSIVE_LIMITER, 12},
      {ZQ_IMMERSIVE_EQUALISER, 96},   {ZQ_IMMERSIVE_FLAG_8, 1}};
  for (const Case& c : cases) {
    std::vector<uint8_t> data(c.bytes, 0);
    // Fills whole floats only; a one-byte payload skips this loop and gets its 1 below.
    for (int32_t i = 0; i + 3 < c.bytes; i += 4) {
      const float v = 0.5f;
      std::memcpy(&data[i], &v, 4);
    }
    if (c.bytes == 1) data[0] = 1;
    // Takes the whole component, control-side copies as well as the live state, so a partial write
    // by a refused call shows up wherever it lands.
    std::vector<uint8_t> before(sizeof(ImmersiveComponent));
    std::memcpy(before.data(), &immersive(), before.size());
    // A 44-byte payload shrinks to 43. A one-byte payload becomes empty, and Set then passes a
    // null pointer with size 0.
    data.pop_back();
    EXPECT_EQ(Set(c.code, data), 0) << "code " << c.code << " with one byte short";
    EXPECT_EQ(std::memcmp(before.data(), &immersive(), before.size()), 0) << "code " << c.code;
    // Brings the payload back to full size. A flag gets its 1 again; in a float payload the last
    // float loses its top byte 0x3F and becomes 0.0 instead of 0.5, which does not matter because
    // only the byte count is checked.
    data.push_back(data.empty() ? 1 : 0);
    data.push_back(0xAB);  // one byte more than the code reads
    EXPECT_EQ(Set(c.code, data), c.bytes) << "code " << c.code;
  }
  EXPECT_EQ(Set(9, {1, 2, 3, 4}), 0) << "unknown code";
  EXPECT_EQ(Set(-7, {1, 2, 3, 4}), 0) << "unknown code";
  EXPECT_EQ(SetParameter(graph_, 0, ZQ_IMMERSIVE_SPATIAL_GAINS, 0, nullptr, 44), 0) << "no data";
}

TEST_F(ImmersiveParametersTest, FlagsAndLevelAreStoredAsSingleWords) {
  // Any nonzero byte should count as on: 7 is stored as 1.
  EXPECT_EQ(Set(ZQ_IMMERSIVE_ENABLE, {7}), 1);
  EXPECT_EQ(state().Header.Enabled, 1);
  EXPECT_EQ(Set(ZQ_IMMERSIVE_LOCK, {1}), 1);
  EXPECT_EQ(LockImmersiveWord(state()), 1);
  EXPECT_EQ(Set(ZQ_IMMERSIVE_FLAG_8, {1}), 1);
  EXPECT_EQ(state().Flag8, 1);
  EXPECT_EQ(Set(ZQ_IMMERSIVE_LEVEL, FloatBytes({1.0f})), 4);
  EXPECT_EQ(state().ImmersiveLevel, 0x20000000);
  // Both level codes write the same word, so the second call replaces the 0x20000000 left by the
  // first.
  EXPECT_EQ(Set(ZQ_IMMERSIVE_LEVEL_ALT, FloatBytes({0.5f})), 4);
  EXPECT_EQ(state().ImmersiveLevel, GainToFixed(0.5));
  EXPECT_EQ(Set(ZQ_IMMERSIVE_ENABLE, {0}), 1);
  EXPECT_EQ(state().Header.Enabled, 0);
}

TEST_F(ImmersiveParametersTest, SpatialGainsAreQuarterScaleQ31WordsThatSaturate) {
  // A gain g becomes g * 0.25 * 2^31, so 1.0 gives 0x20000000. 4.0 would give 2^31, one more than
  // fits, and is held at INT32_MAX, while -4.0 fits exactly as INT32_MIN. The float just below 4
  // gives 2^31 - 128, or 0x7fffff80, and NaN gives 0.
  std::vector<float> gains = {1.0f, 2.0f, 4.0f, 5.0f, -4.0f, -1.0f, 0.0f, 3.9999998f, 0.1f, NAN, -0.5f};
  SetGains(gains);
  // Set leaves the new gains on the control side, so without this step the live record would still
  // hold the old ones.
  Adopt(immersive());
  const int32_t expected[11] = {0x20000000, 0x40000000, INT32_MAX, INT32_MAX, INT32_MIN, -0x20000000, 0,
                                0x7fffff80, static_cast<int32_t>(0.1f * 0.25f * 2147483648.0f), 0, -0x10000000};
  for (int32_t i = 0; i < 11; ++i) EXPECT_EQ(state().SpatialGains[i], expected[i]) << "g" << i;
  ImmersiveTablesAccess access;
  // The table keeps the float as it was sent, before the conversion that saturates it.
  EXPECT_EQ(access.tables().SpatialGainValues[2], 4.0f) << "the values are kept process-wide";
}

TEST_F(ImmersiveParametersTest, SettingsReachTheLiveRecordOnlyAtTheNextBlock) {
  SetGains(Gains(0.5f));
  EXPECT_EQ(state().SpatialGains[0], 0x1fffffc0) << "not before a block starts";
  // No frames are needed: the takeover belongs to the start of the process call, not to the
  // samples.
  Prepare(2, 0);
  Process();  // the component is disabled in the graph, but its routine still takes the set
  EXPECT_EQ(state().SpatialGains[0], 0x10000000);
}

TEST_F(ImmersiveParametersTest, EqualiserOfType99MakesTheWholeTunableSetPassThrough) {
  std::vector<float> groups;
  // The groups still ask for a gain of -6.0f at 1000.0f, so the pass-through must come from type
  // 99 and not from a flat setting.
  for (int i = 0; i < 6; ++i) groups.insert(groups.end(), {99.0f, 1000.0f, 1.0f, -6.0f});
  std::vector<uint8_t> bytes(groups.size() * 4);
  std::memcpy(bytes.data(), groups.data(), bytes.size());
  ASSERT_EQ(Set(ZQ_IMMERSIVE_EQUALISER, bytes), 96);
  Adopt(immersive());
  for (int32_t j = 0; j < kTunableBiquadCount; ++j) {
    const BiquadCoeffs& c = state().BiquadCoefficients[kFirstTunableBiquad + j];
    EXPECT_EQ(c.Words[0], 0x7fffff00) << j;
    EXPECT_EQ(c.Words[6], 0) << j;
    EXPECT_EQ(BiquadFeedbackShift(c), 23) << j;
  }
}

TEST_F(ImmersiveParametersTest, EqualiserDesignsFillSlotPairsAndANewInstanceStartsFromThem) {
  // Six peaking designs of distinct gains: slot pairs share a design, slot 2 has its own.
  std::vector<float> groups;
  // Frequency and gain both differ from group to group, so a slot filled from the wrong group
  // cannot match.
  for (int i = 0; i < 6; ++i) groups.insert(groups.end(), {1.0f, 500.0f + 100.0f * i, 1.0f, 2.0f + i});
  std::vector<uint8_t> bytes(groups.size() * 4);
  std::memcpy(bytes.data(), groups.data(), bytes.size());
  ASSERT_EQ(Set(ZQ_IMMERSIVE_EQUALISER, bytes), 96);
  // Reads the control side's records, which the parameter call fills directly; no block or
  // takeover is needed first.
  const BiquadCoeffs* control = immersive().Control.Tunable;
  // Six groups spread over eleven slots. Slot 4, for example, uses group 2, whose floats start at
  // index 8: frequency groups[9] = 700 and gain groups[11] = 4.
  const int32_t groupOfSlot[11] = {0, 0, 1, 2, 2, 3, 3, 4, 4, 5, 5};
  for (int32_t j = 0; j < 11; ++j) {
    BiquadDesign d{{0, 1.0f, groups[4 * groupOfSlot[j] + 1], 1.0f, groups[4 * groupOfSlot[j] + 3]}};
    DesignBiquad(d, 48000);
    BiquadCoeffs expected{};
    ConvertBiquad(d, expected);
    EXPECT_EQ(std::memcmp(control[j].Words, expected.Words, sizeof(expected.Words)), 0) << "slot " << j;
  }
  // The second component receives no parameter call and no block, so equal words in its live state
  // mean that creation alone put them there.
  CreateComponent(graph_, 0, 1, 48000, 48000);
  const ImmersiveState& second = AsImmersiveComponent(graph_->ComponentSlots[1])->State;
  for (int32_t j = 0; j < 11; ++j) {
    EXPECT_EQ(std::memcmp(second.BiquadCoefficients[kFirstTunableBiquad + j].Words, control[j].Words, 32), 0) << j;
  }
  // TearDown disposes slot 0 only.
  DisposeComponent(graph_, 0, 1);
}

TEST_F(ImmersiveParametersTest, LimiterSettingsUseTheComponentsSampleRate) {
  ASSERT_EQ(Set(ZQ_IMMERSIVE_LIMITER, FloatBytes({-6.0f, 6.0f, 1.0f})), 12);
  LimiterParams expected{};
  // The payload carries just the last three settings before the rate; 0.0005 and 0.001 are fixed,
  // and 48000 is the rate given to CreateComponent in SetUp.
  SetupLimiter(expected, 0.0005, 0.001, -6.0f, 6.0f, 1.0f, 48000.0);
  EXPECT_EQ(std::memcmp(immersive().Control.Limiter.Words, expected.Words, sizeof(expected.Words)), 0);
  ImmersiveTablesAccess access;
  EXPECT_EQ(access.tables().LimiterSettings[0], -6.0f);
  EXPECT_EQ(access.tables().LimiterSettings[1], 6.0f);
}

// Forwarding, seen through the preset-capture host (host type 4), which records every
// value the board link receives under its catalogue index.
class ImmersiveForwardingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetImmersiveTablesForTest();
    graph_ = InitializeGraph(ZQDSPAPI_FLAG_HARDWARE, "iSST", "", nullptr, nullptr, 4);
    ASSERT_NE(graph_, nullptr);
    // Without a ready board the captures below would say nothing about forwarding, so the test
    // stops here.
    ASSERT_TRUE(graph_->Board.ready);
    CreateComponent(graph_, 0, 0, 48000, 48000);
  }
  void TearDown() override {
    DisposeComponent(graph_, 0, 0);
    FreeGraph(graph_);
  }
  std::vector<int32_t> Captured(int32_t index, int32_t count) {
    // Prefilled with -1 so that entries the call leaves untouched do not pass for forwarded zeros.
    std::vector<int32_t> values(count, -1);
    HiFi2_Board_GetPresetValues(&graph_->Board, index, values.data(), count);
    return values;
  }
  int32_t Set(int32_t code, const std::vector<uint8_t>& data) {
    return SetParameter(graph_, 0, code, 0, data.data(), static_cast<int32_t>(data.size()));
  }
  ImmersiveState& state() { return AsImmersiveComponent(graph_->ComponentSlots[0])->State; }

  TestRegistry registry_;
  AudioGraph* graph_ = nullptr;
};

TEST_F(ImmersiveForwardingTest, InitAndParameterCallsForwardTheirWords) {
  const ImmersiveState& s = state();
  // Creation alone must have forwarded these: the six fixed biquad records at indices 56 to 61,
  // eight words each, and the six sets of 128 FIR taps at 62 to 67.
  for (int32_t k = 0; k < 6; ++k) {
    EXPECT_EQ(Captured(56 + k, 8), std::vector<int32_t>(s.BiquadCoefficients[k].Words, s.BiquadCoefficients[k].Words + 8)) << k;
    EXPECT_EQ(Captured(62 + k, 128), std::vector<int32_t>(s.FirTaps[k], s.FirTaps[k] + 128)) << k;
  }
  EXPECT_EQ(Captured(68, 1), std::vector<int32_t>{55});

  std::vector<float> gains = Gains(1.0f);
  // Gain 4 lies beyond the range, so its word, at index 44 + 4 = 48, must arrive already
  // saturated.
  gains[4] = 8.0f;
  std::vector<uint8_t> bytes(44);
  std::memcpy(bytes.data(), gains.data(), 44);
  ASSERT_EQ(Set(ZQ_IMMERSIVE_SPATIAL_GAINS, bytes), 44);
  EXPECT_EQ(Captured(44, 1), std::vector<int32_t>{0x20000000});
  EXPECT_EQ(Captured(48, 1), std::vector<int32_t>{INT32_MAX});

  ASSERT_EQ(Set(ZQ_IMMERSIVE_LIMITER, FloatBytes({-6.0f, 4.0f, 0.0f})), 12);
  LimiterParams expected{};
  SetupLimiter(expected, 0.0005, 0.001, -6.0f, 4.0f, 0.0f, 48000.0);
  // The limiter record travels as one value of 18 words, unlike the gains, which have an index
  // each.
  EXPECT_EQ(Captured(55, 18), std::vector<int32_t>(expected.Words, expected.Words + 18));

  std::vector<float> groups;
  for (int i = 0; i < 6; ++i) groups.insert(groups.end(), {99.0f, 0.0f, 0.0f, 0.0f});
  std::vector<uint8_t> eq(96);
  std::memcpy(eq.data(), groups.data(), 96);
  ASSERT_EQ(Set(ZQ_IMMERSIVE_EQUALISER, eq), 96);
  // Slot j is captured at index 33 + j, so the slots end at 43, just before the first gain. Only
  // the first word is compared.
  for (int32_t j = 0; j < 11; ++j) EXPECT_EQ(Captured(33 + j, 1), std::vector<int32_t>{0x7fffff00}) << j;

  struct Single {
    int32_t code;
    std::vector<uint8_t> data;
    int32_t index;
    int32_t value;
  };
  // The two level codes share one index. They send different values, 0.5 as 0x10000000 and 2.0 as
  // 0x40000000, so the second check cannot pass on the word left by the first.
  for (const Single& c : {Single{ZQ_IMMERSIVE_ENABLE, {1}, kParamImmersiveEnable, 1},
                          Single{ZQ_IMMERSIVE_LOCK, {1}, kParamLockImmersive, 1},
                          Single{ZQ_IMMERSIVE_LEVEL, FloatBytes({0.5f}), kParamImmersiveLevel, 0x10000000},
                          Single{ZQ_IMMERSIVE_LEVEL_ALT, FloatBytes({2.0f}), kParamImmersiveLevel, 0x40000000}}) {
    ASSERT_EQ(Set(c.code, c.data), static_cast<int32_t>(c.data.size())) << c.code;
    EXPECT_EQ(Captured(c.index, 1), std::vector<int32_t>{c.value}) << c.code;
  }
}

}  // namespace
}  // namespace zq::test
