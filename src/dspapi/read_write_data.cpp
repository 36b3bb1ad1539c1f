#include "dspapi/read_write_data.h"

#include <algorithm>
#include <string>

#include "boardlink/param_table.h"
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

struct Value {
  int32_t index;
  const wchar_t* name;
};
constexpr Value kSoftMuteRamp{12, L"ParamId_SoftMuteRamp"};
constexpr Value kSoftMuteIsMuted{13, L"ParamId_SoftMuteIsMuted"};
constexpr Value kModuleVersion{8, L"ParamId_ModuleVersion"};
constexpr Value kCycleCount{9, L"ParamId_DSPCycleCount"};
constexpr Value kFrameCount{10, L"ParamId_DSPFrameCount"};
constexpr Value kProcessedFirstBuffer{14, L"ParamId_ProcessedFirstBuffer"};
constexpr Value kCaptureLevelMeters{15, L"ParamId_CaptureLevelMeters"};
constexpr Value kInputMeters[2] = {{16, L"ParamId_InputLevelMeterL"}, {17, L"ParamId_InputLevelMeterR"}};
constexpr Value kOutputMeters[2] = {{18, L"ParamId_OutputLevelMeterL"}, {19, L"ParamId_OutputLevelMeterR"}};
constexpr Value kReceived[3] = {{20, L"ParamId_ParamBytesReceived"},
                                {21, L"ParamId_ParamBytesReceivedClockStart"},
                                {22, L"ParamId_ParamBytesReceivedClockEnd"}};
constexpr Value kSent[3] = {
    {23, L"ParamId_ParamBytesSent"}, {24, L"ParamId_ParamBytesSentClockStart"}, {25, L"ParamId_ParamBytesSentClockEnd"}};

class GraphData {
 public:
  explicit GraphData(AudioGraph* graph) : graph_(graph), board_(&graph->Board), table_(graph->Board.paramTable) {}

  int32_t Read(const Value& v) {
    return HiFi2_Board_ReadValue(board_, v.index, table_ ? table_->AddressOf(v.index) : 0, v.name);
  }
  void Write(const Value& v, int32_t value, bool ownPriority = true) {
    const int32_t priority = ownPriority && table_ ? table_->PriorityOf(v.index) : 0;
    HiFi2_Board_WriteValue(board_, v.index, table_ ? table_->AddressOf(v.index) : 0, v.name, value, priority);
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
    Write(kSoftMuteRamp, HalfGainToQ23(state.SoftMuteRamp), mute);
    WaitSent();
  }

  HiFi2Board* board() { return board_; }

 private:
  AudioGraph* graph_;
  HiFi2Board* board_;
  const ParamTable* table_;
};

// Whether a graph-level type writes to the output (and so needs one).
bool WritesOutput(int32_t type, const uint8_t* input) {
  switch (type) {
    case -30:
    case -38:
    case -41:
    case -42:
      return false;
    case -39:
    case -40:
      return input == nullptr;
    default:
      return true;
  }
}

// -16, -24, -25 and -30 .. -44; the types between belong to the components.
bool IsGraphType(int32_t type) {
  return type == -16 || type == -24 || type == -25 || (type >= -44 && type <= -30);
}

int64_t GraphReadWrite(AudioGraph* graph, int32_t type, const uint8_t* input, int32_t inputSize, uint8_t* output) {
  if (WritesOutput(type, input) && !output) return kRefused;
  GraphData data(graph);
  ByteCursor in(input, inputSize);
  ByteWriter out(output);
  bool flag = false;
  int32_t a = 0, b = 0;
  switch (type) {
    case -16:
      out.WriteDouble(graph->Board.smoothedTransferRate);
      break;
    case -24: {
      if (inputSize == 0) {
        out.WriteInt32(HiFi2_Board_GetPresetList(data.board(), nullptr, 0));
        break;
      }
      if (!in.ReadInt32(&a)) return kRefused;
      // The list always has 69 entries; a host that asks for fewer gets that many, so
      // its buffer of n entries is never overrun.
      PresetEntry entries[kParamCount];
      HiFi2_Board_GetPresetList(data.board(), entries, a);
      const int32_t n = std::clamp(a, 0, kParamCount);
      out.WriteBytes(entries, sizeof(PresetEntry) * static_cast<size_t>(n));
      break;
    }
    case -25: {
      if (!in.ReadInt32(&a) || !in.ReadInt32(&b)) return kRefused;
      // Only the values that were captured are written (never more than asked for).
      int32_t* destination = reinterpret_cast<int32_t*>(output);
      const int32_t copied = HiFi2_Board_GetPresetValues(data.board(), a, destination, std::max(b, 0));
      return static_cast<int64_t>(std::max(copied, 0)) * 4;
    }
    case -30:
      if (!in.ReadBool(&flag)) return kRefused;
      data.SoftMute(flag);
      break;
    case -31:
      out.WriteBool(data.Read(kSoftMuteIsMuted) != 0);
      break;
    case -32:
      out.WriteInt32(data.Read(kModuleVersion));
      break;
    case -33:
      out.WriteInt32(data.Read(kCycleCount));
      break;
    case -34:
      out.WriteInt32(data.Read(kFrameCount));
      break;
    case -35:
      out.WriteBool(data.Read(kProcessedFirstBuffer) != 0);
      break;
    case -36:
    case -37:
      for (const Value& meter : type == -36 ? kInputMeters : kOutputMeters) {
        out.WriteFloat(GraphData::Meter(data.Read(meter)));
      }
      break;
    case -38:
      if (!in.ReadBool(&flag)) return kRefused;
      data.Write(kCaptureLevelMeters, flag ? 1 : 0);
      break;
    case -39:
    case -40: {
      uint32_t& counter = type == -39 ? graph->Board.bytesSent : graph->Board.bytesReceived;
      if (input) {
        if (!in.ReadInt32(&a)) return kRefused;
        counter = static_cast<uint32_t>(a);
      } else {
        out.WriteInt32(static_cast<int32_t>(counter));
      }
      break;
    }
    case -41:
    case -42:
      if (!in.ReadInt32(&a)) return kRefused;
      data.Write(type == -41 ? kReceived[0] : kSent[0], a);
      data.WaitSent();
      break;
    case -43:
    case -44:
      data.WaitSent();
      for (const Value& v : type == -43 ? kReceived : kSent) out.WriteInt32(data.Read(v));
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
