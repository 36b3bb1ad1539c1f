#include "dspapi/read_write_data.h"

#include <zqdspapi.h>

#include <algorithm>
#include <string>

#include "boardlink/board_values.h"
#include "boardlink/param_writer.h"
#include "boardlink/preset_capture.h"
#include "diag/trace_scope.h"
#include "diag/wide_format.h"
#include "platform/byte_cursor.h"
#include "dspapi/components.h"
#include "dspapi/parameters.h"

namespace zq {
namespace {

static_assert(sizeof(void*) != 8 || sizeof(PresetEntry) == 16, "the host reads 16-byte preset entries");

constexpr float kWaitSeconds = 2.0f;
constexpr int64_t kRefused = 0;

constexpr ParamId kInputMeters[2] = {kParamInputLevelMeterL, kParamInputLevelMeterR};
constexpr ParamId kOutputMeters[2] = {kParamOutputLevelMeterL, kParamOutputLevelMeterR};
constexpr ParamId kReceivedStats[3] = {kParamParamBytesReceived, kParamParamBytesReceivedClockStart,
                                       kParamParamBytesReceivedClockEnd};
constexpr ParamId kSentStats[3] = {kParamParamBytesSent, kParamParamBytesSentClockStart,
                                   kParamParamBytesSentClockEnd};

class GraphData {
 public:
  explicit GraphData(AudioGraph* graph) : graph_(graph), board_(&graph->Board) {}

  int32_t Read(ParamId id) { return ReadParam(board_, id); }
  void Write(ParamId id, int32_t value, SendPriority priority = SendPriority::Catalogue) {
    WriteParam(board_, id, value, priority);
  }
  void WaitSent() { HiFi2_Board_WaitSent(board_, kWaitSeconds); }
  // A level meter arrives as a 32-bit fraction of full scale.
  static float Meter(int32_t value) { return static_cast<float>(static_cast<double>(value) / 2147483647.0); }

  void SoftMute(bool mute) {
    wchar_t extra[32];
    FormatWide(extra, 32, L"Mute = %i", mute ? 1 : 0);
    CTraceFuncCall scope(graph_->Trace, L"ZQDSPAPI_ReadWriteData", extra);
    SoftMuteState& state = graph_->SoftMute;
    if (mute) {
      StartSoftMute(state);
    } else {
      StartSoftUnmute(state);
    }
    ZQ_TRACE(graph_->Trace, L"SoftMuteTimeMs = %f, SoftMuteMinGain = %f\n", state.SoftMuteTimeMs, state.SoftMuteMinGain);
    ZQ_TRACE(graph_->Trace, L"SoftMuteRamp = %f\n", state.SoftMuteRamp);
    // A mute goes out with the ramp's own priority, an unmute after everything queued with it.
    Write(kParamSoftMuteRamp, HalfGainToQ23(state.SoftMuteRamp), mute ? SendPriority::Catalogue : SendPriority::Lowest);
    WaitSent();
  }

  HiFi2Board* board() { return board_; }

 private:
  AudioGraph* graph_;
  HiFi2Board* board_;
};

// Whether a graph-level type writes to the output (and so needs one).
bool WritesOutput(int32_t type, const uint8_t* input) {
  switch (type) {
    case ZQ_DATA_SOFT_MUTE:
    case ZQ_DATA_CAPTURE_LEVEL_METERS:
    case ZQ_DATA_SEND_BYTES_RECEIVED:
    case ZQ_DATA_SEND_BYTES_SENT:
      return false;
    case ZQ_DATA_BYTES_SENT_COUNTER:
    case ZQ_DATA_BYTES_RECEIVED_COUNTER:
      return input == nullptr;
    default:
      return true;
  }
}

// The types between these belong to the components.
bool IsGraphType(int32_t type) {
  return type == ZQ_DATA_TRANSFER_RATE || type == ZQ_DATA_PRESET_LIST || type == ZQ_DATA_PRESET_VALUES ||
         (type >= ZQ_DATA_BYTES_SENT_STATS && type <= ZQ_DATA_SOFT_MUTE);
}

int64_t GraphReadWrite(AudioGraph* graph, int32_t type, const uint8_t* input, int32_t inputSize, uint8_t* output) {
  if (WritesOutput(type, input) && !output) return kRefused;
  GraphData data(graph);
  ByteCursor in(input, inputSize);
  ByteWriter out(output);
  bool flag = false;
  int32_t a = 0, b = 0;
  switch (type) {
    case ZQ_DATA_TRANSFER_RATE:
      out.WriteDouble(graph->Board.smoothedTransferRate);
      break;
    case ZQ_DATA_PRESET_LIST: {
      if (inputSize == 0) {
        out.WriteInt32(HiFi2_Board_GetPresetList(data.board(), nullptr, 0));
        break;
      }
      if (!in.ReadInt32(&a)) return kRefused;
      // The list always has kParamCount entries; a host that asks for fewer gets that many, so
      // its buffer of n entries is never overrun.
      PresetEntry entries[kParamCount];
      HiFi2_Board_GetPresetList(data.board(), entries, a);
      const int32_t n = std::clamp<int32_t>(a, 0, kParamCount);
      out.WriteBytes(entries, sizeof(PresetEntry) * static_cast<size_t>(n));
      break;
    }
    case ZQ_DATA_PRESET_VALUES: {
      if (!in.ReadInt32(&a) || !in.ReadInt32(&b)) return kRefused;
      // Only the values that were captured are written (never more than asked for).
      int32_t* destination = reinterpret_cast<int32_t*>(output);
      const int32_t copied = HiFi2_Board_GetPresetValues(data.board(), a, destination, std::max(b, 0));
      return static_cast<int64_t>(std::max(copied, 0)) * 4;
    }
    case ZQ_DATA_SOFT_MUTE:
      if (!in.ReadBool(&flag)) return kRefused;
      data.SoftMute(flag);
      break;
    case ZQ_DATA_SOFT_MUTE_IS_MUTED:
      out.WriteBool(data.Read(kParamSoftMuteIsMuted) != 0);
      break;
    case ZQ_DATA_MODULE_VERSION:
      out.WriteInt32(data.Read(kParamModuleVersion));
      break;
    case ZQ_DATA_DSP_CYCLE_COUNT:
      out.WriteInt32(data.Read(kParamDspCycleCount));
      break;
    case ZQ_DATA_DSP_FRAME_COUNT:
      out.WriteInt32(data.Read(kParamDspFrameCount));
      break;
    case ZQ_DATA_PROCESSED_FIRST_BUFFER:
      out.WriteBool(data.Read(kParamProcessedFirstBuffer) != 0);
      break;
    case ZQ_DATA_INPUT_LEVEL_METERS:
    case ZQ_DATA_OUTPUT_LEVEL_METERS:
      for (ParamId meter : type == ZQ_DATA_INPUT_LEVEL_METERS ? kInputMeters : kOutputMeters) {
        out.WriteFloat(GraphData::Meter(data.Read(meter)));
      }
      break;
    case ZQ_DATA_CAPTURE_LEVEL_METERS:
      if (!in.ReadBool(&flag)) return kRefused;
      data.Write(kParamCaptureLevelMeters, flag ? 1 : 0);
      break;
    case ZQ_DATA_BYTES_SENT_COUNTER:
    case ZQ_DATA_BYTES_RECEIVED_COUNTER: {
      uint32_t& counter = type == ZQ_DATA_BYTES_SENT_COUNTER ? graph->Board.bytesSent : graph->Board.bytesReceived;
      if (input) {
        if (!in.ReadInt32(&a)) return kRefused;
        counter = static_cast<uint32_t>(a);
      } else {
        out.WriteInt32(static_cast<int32_t>(counter));
      }
      break;
    }
    case ZQ_DATA_SEND_BYTES_RECEIVED:
    case ZQ_DATA_SEND_BYTES_SENT:
      if (!in.ReadInt32(&a)) return kRefused;
      data.Write(type == ZQ_DATA_SEND_BYTES_RECEIVED ? kParamParamBytesReceived : kParamParamBytesSent, a);
      data.WaitSent();
      break;
    case ZQ_DATA_BYTES_RECEIVED_STATS:
    case ZQ_DATA_BYTES_SENT_STATS:
      data.WaitSent();
      for (ParamId v : type == ZQ_DATA_BYTES_RECEIVED_STATS ? kReceivedStats : kSentStats) out.WriteInt32(data.Read(v));
      break;
    default:
      return kRefused;
  }
  return out.written();
}

}  // namespace

int64_t ReadWriteData(AudioGraph* graph, int32_t componentId, int32_t type, const uint8_t* input, int32_t inputSize,
                      uint8_t* output) {
  if (IsGraphType(type)) return GraphReadWrite(graph, type, input, inputSize, output);
  Component* component = ComponentAt(graph, componentId);
  if (!component || !component->ComponentReadWriteData) return 0;
  return component->ComponentReadWriteData(component, type, input, inputSize, output);
}

}  // namespace zq
