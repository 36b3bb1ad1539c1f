// Process on an audio thread while the control thread creates, disposes, clears and
// changes flags: run under ThreadSanitizer this proves the fence and the shared fields.
#include <algorithm>
#include <atomic>
#include <thread>

#include "dspapi/components.h"
#include "dspapi/process.h"
#include "effect/sample_helpers.h"
#include "graph_fixture.h"

namespace zq {
namespace {

using ProcessConcurrencyTest = test::GraphFixture;

TEST_F(ProcessConcurrencyTest, ControlChangesWhileAudioRuns) {
  std::atomic<bool> stop{false};
  std::atomic<int> buffers{0};
  std::atomic<int> badSamples{0};
  // Whatever path a buffer takes, its right channel (which the test component leaves
  // alone) comes out as one of these words.
  int32_t bulkCut = 0x10000000;
  ScaleBlock(&bulkCut, &bulkCut, 1, kInitialBulkCut);
  const int32_t allowed[] = {0x10000000, 0x08000000, (bulkCut >> 2) * 4};
  std::thread audio([&] {
    std::vector<int32_t> left(256), right(256);
    int32_t* channels[2] = {left.data(), right.data()};
    BufferList list{channels};
    StreamFormat in{2, 3, 256, 48000, {}, {}}, out = in;
    while (!stop.load()) {
      std::fill(left.begin(), left.end(), 0x10000000);
      std::fill(right.begin(), right.end(), 0x10000000);
      ProcessGraph(graph_, &list, &in, &out);
      if (std::find(std::begin(allowed), std::end(allowed), right[0]) == std::end(allowed)) ++badSamples;
      ++buffers;
    }
  });
  for (int i = 0; i < 2000; ++i) {
    CreateComponent(graph_, test::kFakeComponentType, 0, 48000, 48000);
    ClearComponents(graph_, -1);
    StoreShared(graph_->IsEnabled, static_cast<uint8_t>(i % 3 != 0));
    StoreShared(graph_->BypassAll, static_cast<uint8_t>(i % 5 == 0));
    IdleComponents(graph_);
    DisposeComponent(graph_, test::kFakeComponentType, 0);
  }
  while (buffers.load() < 100) std::this_thread::yield();
  stop = true;
  audio.join();
  EXPECT_EQ(badSamples.load(), 0);
  EXPECT_EQ(graph_->GraphChangePending.load(), 0);
  EXPECT_EQ(graph_->ProcessBusy.load(), 0);
  EXPECT_EQ(graph_->ComponentSlots[0], nullptr);
}

}  // namespace
}  // namespace zq
