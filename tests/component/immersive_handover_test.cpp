// Whole sets across threads: the triple buffer alone, then a control thread setting
// codes 3, 6 and 7 while the audio thread processes, checking on the audio side that
// every set in use is one of the sets written.
#include <atomic>
#include <cstring>
#include <thread>

#include "dspapi/parameters.h"
#include "effect/biquad.h"
#include "effect/limiter.h"
#include "component/triple_buffer.h"
#include "immersive_fixture.h"

namespace zq::test {
namespace {

struct Record {
  int32_t words[64];
};

TEST(TripleBufferTest, TheReaderGetsOnlyTheLatestWholeRecordOnce) {
  TripleBuffer<Record> buffer{};
  ResetTripleBuffer(buffer);
  EXPECT_EQ(TakeFresh(buffer), nullptr);
  for (int32_t v : {1, 2}) {
    std::fill(std::begin(WriterSlot(buffer).words), std::end(WriterSlot(buffer).words), v);
    Publish(buffer);
  }
  const Record* fresh = TakeFresh(buffer);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->words[0], 2);
  EXPECT_EQ(fresh->words[63], 2);
  EXPECT_EQ(TakeFresh(buffer), nullptr) << "taken once";
}

TEST(TripleBufferTest, RecordsCrossThreadsWhole) {
  TripleBuffer<Record> buffer{};
  ResetTripleBuffer(buffer);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int32_t v = 1; v <= 20000; ++v) {
      std::fill(std::begin(WriterSlot(buffer).words), std::end(WriterSlot(buffer).words), v);
      Publish(buffer);
    }
    done = true;
  });
  int32_t last = 0, torn = 0, backwards = 0;
  while (!done.load()) {
    if (const Record* r = TakeFresh(buffer)) {
      for (int32_t w : r->words) torn += w != r->words[0];
      backwards += r->words[0] <= last;
      last = r->words[0];
    }
  }
  writer.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(backwards, 0);
}

// Two known sets of each kind; the control thread alternates between them.
struct KnownSets {
  std::vector<uint8_t> gains[2], limiter[2], equaliser[2];
  int32_t gainWords[2];
  LimiterParams limiterWords[2];
  BiquadCoeffs tunableWords[2];  // every slot of one set converts to the same record
};

std::vector<uint8_t> Bytes(const std::vector<float>& values) {
  std::vector<uint8_t> bytes(values.size() * 4);
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

KnownSets MakeSets() {
  KnownSets k{};
  const float gain[2] = {0.5f, 1.5f};
  const float threshold[2] = {-6.0f, -12.0f}, ratio[2] = {4.0f, 8.0f};
  const float eqGain[2] = {3.0f, -9.0f};
  for (int i = 0; i < 2; ++i) {
    k.gains[i] = Bytes(std::vector<float>(11, gain[i]));
    k.gainWords[i] = static_cast<int32_t>(gain[i] * 0.25f * 2147483648.0f);
    k.limiter[i] = Bytes({threshold[i], ratio[i], 0.0f});
    SetupLimiter(k.limiterWords[i], 0.0005, 0.001, threshold[i], ratio[i], 0.0f, 48000);
    std::vector<float> groups;
    for (int g = 0; g < 6; ++g) groups.insert(groups.end(), {1.0f, 1000.0f, 1.0f, eqGain[i]});
    k.equaliser[i] = Bytes(groups);
    BiquadDesign d{{0, 1.0f, 1000.0f, 1.0f, eqGain[i]}};
    DesignBiquad(d, 48000);
    ConvertBiquad(d, k.tunableWords[i]);
  }
  return k;
}

using ImmersiveHandoverTest = ImmersiveFixture;

TEST_F(ImmersiveHandoverTest, TheAudioThreadOnlyEverUsesWholeSets) {
  const KnownSets sets = MakeSets();
  // Start from set 0 of each kind so that every set the audio side sees is a known one.
  ASSERT_EQ(Set(ZQ_IMMERSIVE_SPATIAL_GAINS, sets.gains[0]), 44);
  ASSERT_EQ(Set(ZQ_IMMERSIVE_LIMITER, sets.limiter[0]), 12);
  ASSERT_EQ(Set(ZQ_IMMERSIVE_EQUALISER, sets.equaliser[0]), 96);
  ASSERT_EQ(Set(ZQ_IMMERSIVE_ENABLE, {1}), 1);

  std::atomic<bool> stop{false};
  std::atomic<int32_t> writes{0};
  std::thread control([&] {
    for (int32_t round = 0; !stop.load(); ++round) {
      const int i = round & 1;
      std::vector<uint8_t> g = sets.gains[i], l = sets.limiter[i], e = sets.equaliser[i];
      SetParameter(graph_, 0, ZQ_IMMERSIVE_SPATIAL_GAINS, 0, g.data(), 44);
      SetParameter(graph_, 0, ZQ_IMMERSIVE_LIMITER, 0, l.data(), 12);
      SetParameter(graph_, 0, ZQ_IMMERSIVE_EQUALISER, 0, e.data(), 96);
      writes.fetch_add(1);
    }
  });

  // The audio side: blocks through the component, and after each the live record's
  // sets compared with the known ones.
  int32_t blocks = 0, tornGains = 0, tornLimiter = 0, tornEqualiser = 0;
  int32_t seen[2] = {0, 0};
  std::vector<int32_t> left = TestSignal(64, 1), right = TestSignal(64, 2);
  int32_t* pointers[2] = {left.data(), right.data()};
  BufferList buffers{pointers};
  StreamFormat format{2, 3, 64, 48000, {}, {}};
  const ImmersiveState& s = state();
  // Until both sets were seen live, bounded by blocks rather than time: on a loaded
  // machine the two threads can run in turns, so a fixed count may see only one set.
  constexpr int32_t kMaxBlocks = 4'000'000;
  while ((blocks < 3000 || writes.load() < 200 || seen[0] == 0 || seen[1] == 0) && blocks < kMaxBlocks) {
    component()->ComponentProcess(component(), &buffers, &format, &format, 0);
    ++blocks;
    const int32_t g0 = s.SpatialGains[0];
    tornGains += !(g0 == sets.gainWords[0] || g0 == sets.gainWords[1]) ||
                 !std::all_of(std::begin(s.SpatialGains), std::end(s.SpatialGains), [&](int32_t g) { return g == g0; });
    const bool limiter0 = std::memcmp(s.LimiterParameters.Words, sets.limiterWords[0].Words, 72) == 0;
    const bool limiter1 = std::memcmp(s.LimiterParameters.Words, sets.limiterWords[1].Words, 72) == 0;
    tornLimiter += !(limiter0 || limiter1);
    ++seen[limiter1 ? 1 : 0];
    for (int32_t j = 0; j < 11; ++j) {
      const int32_t* w = s.BiquadCoefficients[kFirstTunableBiquad + j].Words;
      tornEqualiser += !(std::memcmp(w, sets.tunableWords[0].Words, 32) == 0 ||
                         std::memcmp(w, sets.tunableWords[1].Words, 32) == 0);
    }
  }
  stop = true;
  control.join();
  EXPECT_EQ(tornGains, 0);
  EXPECT_EQ(tornLimiter, 0);
  EXPECT_EQ(tornEqualiser, 0);
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0) << "the audio side took over new sets while running";
}

}  // namespace
}  // namespace zq::test
