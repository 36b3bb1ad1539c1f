// Process allocates nothing, locks nothing, waits for nothing and writes nothing, on
// every path. Built without sanitizers, which intercept the same entry points.
#include <cstdlib>
#include <mutex>

#include "audio_thread_hooks.h"
#include "dspapi/components.h"
#include "dspapi/process.h"
#include "graph_fixture.h"
#include "recording_transport.h"

namespace zq {
namespace {

TEST(AudioThreadWatchTest, SeesTheCallsItLooksFor) {
  std::mutex lock;
  void* (*volatile allocate)(size_t) = std::malloc;  // not optimised away
  test::AudioThreadWatch watch;
  void* p = allocate(16);
  { std::lock_guard guard(lock); }
  const test::ForbiddenCalls calls = watch.Stop();
  std::free(p);
  EXPECT_GE(calls.allocations, 1);
  EXPECT_GE(calls.locks, 1);
}

class ProcessRealtimeTest : public test::GraphFixture {
 protected:
  test::ForbiddenCalls Watch() {
    test::AudioThreadWatch watch;
    ProcessGraph(graph_, &buffers_, &input_, &output_);
    return watch.Stop();
  }
  test::SwappingTransport transport_;
};

TEST_F(ProcessRealtimeTest, EveryPathIsFreeOfForbiddenCalls) {
  CreateComponent(graph_, test::kFakeComponentType, 0, 48000, 48000);
  transport_.calls.reserve(64);
  struct Path {
    const char* name;
    void (*set)(AudioGraph*, IAudioDspCommEx*);
  };
  const Path paths[] = {
      {"enabled", [](AudioGraph*, IAudioDspCommEx*) {}},
      {"disabled", [](AudioGraph* g, IAudioDspCommEx*) { g->IsEnabled = 0; }},
      {"disabled without bulk cut", [](AudioGraph* g, IAudioDspCommEx*) { g->NoBulkCut = 1; }},
      {"bypass", [](AudioGraph* g, IAudioDspCommEx*) { g->BypassAll = 1; }},
      {"hardware", [](AudioGraph* g, IAudioDspCommEx*) { g->Hardware = 1; }},
      {"simulation",
       [](AudioGraph* g, IAudioDspCommEx* t) {
         g->Board.transport = t;
         g->Simulation = 1;
       }},
  };
  for (const Path& path : paths) {
    path.set(graph_, &transport_);
    for (int32_t frames : {0, 480, 1300}) {
      Fill(frames, 0x01000000);
      EXPECT_EQ(Watch().Total(), 0) << path.name << ", " << frames << " frames";
    }
  }
  graph_->GraphChangePending.store(1);
  EXPECT_EQ(Watch().Total(), 0) << "pending change";
  graph_->GraphChangePending.store(0);
  graph_->Board.transport = nullptr;
  DisposeComponent(graph_, test::kFakeComponentType, 0);
}

}  // namespace
}  // namespace zq
