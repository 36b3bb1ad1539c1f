// The lines the parameter and data calls log, as a log viewer shows them after the
// "ZELKAV[instance:thread]: " prefix (indentation kept). The board link is off, so
// only the graph's own lines appear.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "dspapi/parameters.h"
#include "dspapi/read_write_data.h"
#include "dspapi/stream_format.h"
#include "graph_fixture.h"

namespace zq {
namespace {

using Lines = std::vector<std::string>;

class GraphLogLinesTest : public test::GraphFixture {
 protected:
  Lines Logged(const std::function<void()>& call) {
    graph_->Trace->enabled = true;
    ::testing::internal::CaptureStderr();
    call();
    const std::string text = ::testing::internal::GetCapturedStderr();
    graph_->Trace->enabled = false;
    Lines lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string line = text.substr(start, end - start);
      const size_t body = line.find("]: ");
      lines.push_back(body == std::string::npos ? line : line.substr(body + 3));
    }
    return lines;
  }
  int32_t Set(int32_t code, const std::vector<uint8_t>& data) {
    return SetParameter(graph_, 3, code, 1, data.data(), static_cast<int32_t>(data.size()));
  }
  int64_t Data(int32_t type, const std::vector<uint8_t>& input) {
    return ReadWriteData(graph_, 0, type, input.empty() ? nullptr : input.data(), static_cast<int32_t>(input.size()),
                         out_);
  }
  uint8_t out_[16] = {};
};

std::string SetParameterLine(int32_t code, const char* firstByte, int32_t size) {
  return "  ComponentId = 3, ParamId = " + std::to_string(code) + ", Channel = 1, Data[0] = " + firstByte +
         ", DataSize = " + std::to_string(size);
}

TEST_F(GraphLogLinesTest, ParameterAndMuteCallsLogTheirSettings) {
  graph_->OutputFormat.SampleRate = 48000;
  struct Case {
    std::function<void()> call;
    Lines expected;
  };
  const std::string enter = "{ ZQDSPAPI_SetParameter()", leave = "} ZQDSPAPI_SetParameter()";
  const Case cases[] = {
      {[&] { Set(ZQ_PARAM_SOFT_MUTE_MIN_GAIN, test::ValueBytes(0.5f)); },
       {enter, SetParameterLine(ZQ_PARAM_SOFT_MUTE_MIN_GAIN, "0x00", 4),
        "  SoftMuteMinGain = 0.500000, SampleRate = 48000", leave}},
      {[&] { Set(ZQ_PARAM_SOFT_MUTE_MAX_GAIN, test::ValueBytes(1.0f)); },
       {enter, SetParameterLine(ZQ_PARAM_SOFT_MUTE_MAX_GAIN, "0x00", 4),
        "  SoftMuteMaxGain = 1.000000, SampleRate = 48000", leave}},
      {[&] {
         Set(ZQ_PARAM_SOFT_MUTE_TYPE, {0x0B, 0, 0, 0});
       },
       {enter, SetParameterLine(ZQ_PARAM_SOFT_MUTE_TYPE, "0x0B", 4), "  SoftMuteType = 11, SampleRate = 48000", leave}},
      // With a ramp time of 0 both factors are 1, so the ramp in effect stays 1.
      {[&] { Set(ZQ_PARAM_SOFT_MUTE_TIME_MS, test::ValueBytes(0.0f)); },
       {enter, SetParameterLine(ZQ_PARAM_SOFT_MUTE_TIME_MS, "0x00", 4),
        "  SoftMuteTimeMs = 0.000000, SampleRate = 48000, SoftMuteRamp = 1.000000", leave}},
      {[&] {
         Set(ZQ_PARAM_CLEAN_BUFFERS, {0xFF, 1, 2, 3, 4});
       },
       {enter, SetParameterLine(ZQ_PARAM_CLEAN_BUFFERS, "0xFF", 5), "  AudioGraph_CleanBuffers.", leave}},
      {[&] { Set(ZQ_PARAM_INPUT_GAIN, test::ValueBytes(1.0f)); },
       {enter, SetParameterLine(ZQ_PARAM_INPUT_GAIN, "0x00", 4), "  { ZQDSPAPI_SetInputGain()", "    Gain = 1.000000.",
        "    Writing input gain 0x8000000.", "  } ZQDSPAPI_SetInputGain()", leave}},
      {[&] { Set(ZQ_PARAM_IS_ENABLED, {1}); }, {enter, SetParameterLine(ZQ_PARAM_IS_ENABLED, "0x01", 1), leave}},
      {[&] { Data(ZQ_DATA_SOFT_MUTE, {1}); },
       {"{ ZQDSPAPI_ReadWriteData(Mute = 1)", "  SoftMuteTimeMs = 0.000000, SoftMuteMinGain = 0.500000",
        "  SoftMuteRamp = 1.000000", "} ZQDSPAPI_ReadWriteData(Mute = 1)"}},
      {[&] { Data(ZQ_DATA_SOFT_MUTE, {0}); },
       {"{ ZQDSPAPI_ReadWriteData(Mute = 0)", "  SoftMuteTimeMs = 0.000000, SoftMuteMinGain = 0.500000",
        "  SoftMuteRamp = 1.000000", "} ZQDSPAPI_ReadWriteData(Mute = 0)"}},
      // Every other data request stays silent.
      {[&] {
         Data(ZQ_DATA_SOFT_MUTE_IS_MUTED, {});
         Data(ZQ_DATA_BYTES_SENT_COUNTER, {5, 0, 0, 0});
         Data(ZQ_DATA_PRESET_LIST, {});
       },
       {}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(Logged(cases[i].call), cases[i].expected) << "case " << i;
}

// The host sets its formats again after every device change; only a real change is
// taken, and an unchanged one says so.
TEST_F(GraphLogLinesTest, UnchangedFormatsAreSaidToBeUnchanged) {
  const std::string unchanged = "  Format hasn't changed";
  auto set = [&](StreamFormat& in, StreamFormat& out) { return Logged([&] { SetIOFormat(graph_, &in, &out); }); };
  const Lines first = set(input_, output_);
  EXPECT_EQ(first, (Lines{"{ ZQDSPAPI_SetIOFormat()", "  InChannelCount = 2, InChannelMask = 3, InSampleRate = 48000",
                          "  OutChannelCount = 2, OutChannelMask = 3, OutSampleRate = 48000", "} ZQDSPAPI_SetIOFormat()"}));
  const Lines again = set(input_, output_);
  ASSERT_EQ(again.size(), first.size() + 1) << ::testing::PrintToString(again);
  EXPECT_EQ(again[3], unchanged);
  StreamFormat otherOutput = output_;
  otherOutput.SampleRate = 44100;
  const Lines changed = set(input_, otherOutput);
  EXPECT_EQ(std::count(changed.begin(), changed.end(), unchanged), 0);
  EXPECT_EQ(graph_->OutputFormat.SampleRate, 44100);
}

}  // namespace
}  // namespace zq
