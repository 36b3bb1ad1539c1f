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
      {ZQ_PARAM_IS_ENABLED, {1}, kParamIsEnabled, 1, 3000},
      {ZQ_PARAM_OUTPUT_LEVEL, FloatBytes(1.0f), kParamOutputLevel, 0x7FFFFF00, 1000},
      {ZQ_PARAM_OUTPUT_GAIN, FloatBytes(1.0f), kParamOutputGain, 0x20000000, 1000},
      {ZQ_PARAM_BYPASS_ALL, {1}, kParamBypassAll, 1, 10},
      {ZQ_PARAM_NO_BULK_CUT, {1}, kParamNoBulkCut, 1, 1000},
      {ZQ_PARAM_INPUT_GAIN, FloatBytes(1.0f), kParamInputGain, 0x08000000, 1000},
      {ZQ_PARAM_BULK_CUT, FloatBytes(0.0f), kParamBulkCut, 0x20000000, 1000},
      {ZQ_PARAM_SOFT_MUTE_MIN_GAIN, FloatBytes(0.5f), kParamSoftMuteMinGain, 0x200000, 1000},
      {ZQ_PARAM_DISABLE_INPUT_GAIN, {1}, kParamDisableInputGain, 1, 1000},
      {ZQ_PARAM_SOFT_MUTE_MAX_GAIN, FloatBytes(1.0f), kParamSoftMuteMaxGain, 0x3FFFFF, 1500},
      {ZQ_PARAM_SOFT_MUTE_TYPE, IntBytes(3), kParamSoftMuteType, 3, 2000},
      {ZQ_PARAM_CLEAN_BUFFERS, IntBytes(77), kParamCleanBuffers, 1, 2000},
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
