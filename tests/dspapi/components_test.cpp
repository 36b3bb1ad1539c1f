#include "dspapi/components.h"

#include <thread>

#include "dspapi/process.h"
#include "graph_fixture.h"

namespace zq {
namespace {

using ComponentsTest = test::GraphFixture;
using test::kFakeComponentType;

TEST_F(ComponentsTest, MaxIdFollowsCreationAndDisposalWithoutSearchingDown) {
  CreateComponent(graph_, kFakeComponentType, 3, 48000, 16000);
  CreateComponent(graph_, kFakeComponentType, 1, 48000, 16000);
  EXPECT_EQ(graph_->DSPComponentMaxId, 3);
  Component* c = graph_->ComponentSlots[1];
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->ComponentId, 1);
  EXPECT_EQ(c->SampleRate, 48000);
  EXPECT_EQ(c->RecordSampleRate, 16000);
  EXPECT_EQ(c->Board, &graph_->Board);
  const int disposedBefore = test::FakeComponentType::DisposeCount();
  DisposeComponent(graph_, kFakeComponentType, 3);
  EXPECT_EQ(graph_->DSPComponentMaxId, 2);
  DisposeComponent(graph_, kFakeComponentType, 1);
  EXPECT_EQ(graph_->DSPComponentMaxId, 2);
  EXPECT_EQ(test::FakeComponentType::DisposeCount(), disposedBefore + 2);
  EXPECT_EQ(graph_->ComponentSlots[1], nullptr);
}

TEST_F(ComponentsTest, BadTypesAndIdsCreateAndDisposeNothing) {
  struct Case {
    int32_t type, id;
  };
  for (const Case& c : {Case{-1, 0}, Case{kComponentTypeCount, 0}, Case{2, 0}, Case{kFakeComponentType, -1},
                        Case{kFakeComponentType, 100}, Case{kFakeComponentType, INT32_MIN}}) {
    CreateComponent(graph_, c.type, c.id, 48000, 48000);
    DisposeComponent(graph_, c.type, c.id);
  }
  EXPECT_EQ(graph_->DSPComponentMaxId, -1);
  for (Component* slot : graph_->ComponentSlots) EXPECT_EQ(slot, nullptr);
  DisposeComponent(graph_, kFakeComponentType, 5);  // empty slot
  EXPECT_EQ(graph_->DSPComponentMaxId, -1);
}

TEST_F(ComponentsTest, FreeDisposesComponentsTheHostLeftBehind) {
  CreateComponent(graph_, kFakeComponentType, 2, 48000, 48000);
  CreateComponent(graph_, kFakeComponentType, 7, 48000, 48000);
  DisposeComponent(graph_, kFakeComponentType, 2);
  const int disposedBefore = test::FakeComponentType::DisposeCount();
  FreeGraph(graph_);
  EXPECT_EQ(test::FakeComponentType::DisposeCount(), disposedBefore + 1) << "only slot 7 was left";
  graph_ = InitializeGraph(0, "iSST", "", nullptr, nullptr, 2);
  ASSERT_NE(graph_, nullptr);
}

TEST_F(ComponentsTest, ClearMarksOneOrAllAndIgnoresOthers) {
  ClearComponents(graph_, -1);  // no components: nothing happens
  CreateComponent(graph_, kFakeComponentType, 0, 48000, 48000);
  CreateComponent(graph_, kFakeComponentType, 4, 48000, 48000);
  ClearComponents(graph_, 7);
  ClearComponents(graph_, 100);
  EXPECT_EQ(graph_->ComponentSlots[0]->ClearRequest, 0);
  ClearComponents(graph_, 4);
  EXPECT_EQ(graph_->ComponentSlots[0]->ClearRequest, 0);
  EXPECT_EQ(graph_->ComponentSlots[4]->ClearRequest, 1);
  ClearComponents(graph_, -1);
  EXPECT_EQ(graph_->ComponentSlots[0]->ClearRequest, 1);
  DisposeComponent(graph_, kFakeComponentType, 0);
  DisposeComponent(graph_, kFakeComponentType, 4);
}

TEST_F(ComponentsTest, IdleReachesEveryComponentWithAnIdleRoutine) {
  CreateComponent(graph_, kFakeComponentType, 2, 48000, 48000);
  CreateComponent(graph_, kFakeComponentType, 6, 48000, 48000);
  IdleComponents(graph_);
  IdleComponents(graph_);
  EXPECT_EQ(test::AsFake(graph_->ComponentSlots[2])->idleCalls, 2);
  EXPECT_EQ(test::AsFake(graph_->ComponentSlots[6])->idleCalls, 2);
  DisposeComponent(graph_, kFakeComponentType, 2);
  DisposeComponent(graph_, kFakeComponentType, 6);
}

TEST_F(ComponentsTest, ProcessDuringAPendingChangeLeavesSamplesButUpdatesFrameCounts) {
  Fill(16, 0x1000);
  graph_->GraphChangePending.store(1);
  ProcessGraph(graph_, &buffers_, &input_, &output_);
  graph_->GraphChangePending.store(0);
  EXPECT_EQ(left_[0], 0x1000);
  EXPECT_EQ(graph_->OutputFormat.FrameCount, 16);
  EXPECT_EQ(graph_->InputFormat.FrameCount, 16);
  EXPECT_EQ(graph_->ProcessBusy.load(), 0);
}

TEST_F(ComponentsTest, CreationWaitsForARunningProcessCall) {
  graph_->ProcessBusy.store(1);  // as if Process were inside the graph
  std::atomic<bool> created{false};
  std::thread control([&] {
    CreateComponent(graph_, kFakeComponentType, 0, 48000, 48000);
    created = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(created.load());
  EXPECT_EQ(graph_->GraphChangePending.load(), 1);
  graph_->ProcessBusy.store(0);
  control.join();
  EXPECT_TRUE(created.load());
  EXPECT_EQ(graph_->GraphChangePending.load(), 0);
  DisposeComponent(graph_, kFakeComponentType, 0);
}

}  // namespace
}  // namespace zq
