// What each graph-level code hands to the DSP: catalogue index, values and priority,
// read from the board link's queue while the parameterization thread is held inside a
// transfer, so every write stays queued exactly as the graph made it.
#include <cstring>
#include <map>
#include <vector>

#include "boardlink/board_runtime.h"
#include "dspapi/parameters.h"
#include "dspapi/read_write_data.h"
#include "graph_fixture.h"
#include "recording_board_graph.h"

namespace zq {
namespace {

std::vector<uint8_t> FloatBytes(float v) { return test::ValueBytes(v); }
std::vector<uint8_t> IntBytes(int32_t v) { return test::ValueBytes(v); }

struct Queued {
  int32_t priority;
  std::vector<int32_t> values;
  friend bool operator==(const Queued&, const Queued&) = default;
};
using QueueView = std::map<int32_t, Queued>;  // by catalogue index

class ParameterForwardingTest : public test::RecordingBoardGraphTest {
 protected:
  void SetUp() override {
    RecordingBoardGraphTest::SetUp();
    if (HasFatalFailure()) return;
    graph_->OutputFormat.SampleRate = 48000;
    // One write takes the thread into the transport, where the gate holds it.
    log_->CloseGate();
    const uint8_t on = 1;
    SetParameter(graph_, 0, ZQ_PARAM_IS_ENABLED, 0, &on, 1);
    ASSERT_TRUE(log_->WaitHeld());
    ASSERT_TRUE(Queue().empty());
  }
  QueueView Queue() {
    BoardRuntime* runtime = graph_->Board.runtime;
    platform::LockGuard hold(runtime->lock);
    QueueView view;
    for (const auto& [key, values] : runtime->moduleQueue) {
      view[key.index] = {0x7FFFFFFF - key.invertedPriority, *values};
    }
    return view;
  }
};

TEST_F(ParameterForwardingTest, EachGraphCodeQueuesItsIndexValueAndPriority) {
  struct Case {
    int32_t code;
    std::vector<uint8_t> data;
    int32_t index;
    int32_t value;
    int32_t priority;
  };
  const Case cases[] = {
      {-2, {1}, 0, 1, 3000},
      {-4, FloatBytes(1.0f), 5, 0x7FFFFF00, 1000},
      {-5, FloatBytes(1.0f), 2, 0x20000000, 1000},
      {-18, {1}, 6, 1, 10},
      {-19, {1}, 3, 1, 1000},
      {-22, FloatBytes(1.0f), 1, 0x08000000, 1000},
      {-24, FloatBytes(0.0f), 4, 0x20000000, 1000},
      {-28, FloatBytes(0.5f), 11, 0x200000, 1000},
      {-29, {1}, 7, 1, 1000},
      {-31, FloatBytes(1.0f), 27, 0x3FFFFF, 1500},
      {-32, IntBytes(3), 26, 3, 2000},
      {-33, IntBytes(77), 29, 1, 2000},
  };
  for (const Case& c : cases) {
    QueueView expected = Queue();
    expected[c.index] = {c.priority, {c.value}};
    EXPECT_EQ(SetParameter(graph_, 9, c.code, 5, c.data.data(), static_cast<int32_t>(c.data.size())),
              static_cast<int32_t>(c.data.size()))
        << c.code;
    EXPECT_EQ(Queue(), expected) << "code " << c.code << " should queue index " << c.index;
  }

  const QueueView before = Queue();
  const std::vector<uint8_t> time = FloatBytes(20.0f);
  EXPECT_EQ(SetParameter(graph_, 0, ZQ_PARAM_SOFT_MUTE_TIME_MS, 0, time.data(), 4), 4);
  EXPECT_EQ(Queue(), before) << "the ramp time is not sent";

  QueueView expected = Queue();
  SetInputGain(graph_, 0.5f);
  expected[1] = {1000, {0x04000000}};
  EXPECT_EQ(Queue(), expected);

  const uint8_t capture = 1;
  uint8_t out[8] = {};
  EXPECT_EQ(ReadWriteData(graph_, 0, ZQ_DATA_CAPTURE_LEVEL_METERS, &capture, 1, out), 0);
  expected[15] = {1000, {1}};
  EXPECT_EQ(Queue(), expected);
}

}  // namespace
}  // namespace zq
