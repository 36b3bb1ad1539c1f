#include "dspapi/parameters.h"

#include <zqdspapi.h>

#include <cmath>

#include "boardlink/param_writer.h"
#include "chain/processing_format.h"
#include "diag/trace_scope.h"
#include "platform/byte_cursor.h"
#include "dspapi/components.h"
#include "effect/sample_helpers.h"

namespace zq {
namespace {

// 10^(dB / 20): the division in single precision, the power in double, rounded to single.
float DecibelsToGain(float db) {
  const float exponent = db / 20.0f;
  return static_cast<float>(std::pow(10.0, static_cast<double>(exponent)));
}

void RecomputeSoftMute(AudioGraph* graph) {
  graph->SoftMute.SampleRate = graph->OutputFormat.SampleRate;
  RecomputeSoftMuteFactors(graph->SoftMute);
}

// A graph-level code: reads its value, updates the graph and forwards the value to the
// DSP. Returns the bytes read; -1 when `code` is not graph-level; 0 when the data is
// shorter than the value (then nothing changes and nothing is sent).
int32_t SetGraphParameter(AudioGraph* graph, int32_t code, ByteCursor& in) {
  DBG_TRACE* trace = graph->Trace;
  SoftMuteState& mute = graph->SoftMute;
  bool flag = false;
  float value = 0.0f;
  int32_t integer = 0;
  switch (code) {
    case ZQ_PARAM_IS_ENABLED:
    case ZQ_PARAM_BYPASS_ALL:
    case ZQ_PARAM_NO_BULK_CUT:
    case ZQ_PARAM_DISABLE_INPUT_GAIN: {
      if (!in.ReadBool(&flag)) return 0;
      struct FlagCode {
        uint8_t* field;
        ParamId id;
      };
      const FlagCode target = code == ZQ_PARAM_IS_ENABLED    ? FlagCode{&graph->IsEnabled, kParamIsEnabled}
                              : code == ZQ_PARAM_BYPASS_ALL  ? FlagCode{&graph->BypassAll, kParamBypassAll}
                              : code == ZQ_PARAM_NO_BULK_CUT ? FlagCode{&graph->NoBulkCut, kParamNoBulkCut}
                                            : FlagCode{&graph->DisableInputGain, kParamDisableInputGain};
      StoreShared(*target.field, flag ? 1 : 0);
      WriteParam(&graph->Board, target.id, flag ? 1 : 0);
      break;
    }
    case ZQ_PARAM_OUTPUT_LEVEL:
      if (!in.ReadFloat(&value)) return 0;
      StoreShared(graph->OutputLevel, FloatToQ23(value));
      WriteParam(&graph->Board, kParamOutputLevel, graph->OutputLevel);
      break;
    case ZQ_PARAM_OUTPUT_GAIN:
      if (!in.ReadFloat(&value)) return 0;
      StoreShared(graph->OutputGain, GainToFixed(value));
      WriteParam(&graph->Board, kParamOutputGain, graph->OutputGain);
      break;
    case ZQ_PARAM_INPUT_GAIN:
      if (!in.ReadFloat(&value)) return 0;
      SetInputGain(graph, value);
      break;
    case ZQ_PARAM_BULK_CUT:
      if (!in.ReadFloat(&value)) return 0;
      StoreShared(graph->BulkCut, GainToFixed(DecibelsToGain(value)));
      WriteParam(&graph->Board, kParamBulkCut, graph->BulkCut);
      break;
    case ZQ_PARAM_SOFT_MUTE_TIME_MS:
      if (!in.ReadFloat(&value)) return 0;
      mute.SoftMuteTimeMs = value;
      RecomputeSoftMute(graph);
      ZQ_TRACE(trace, L"SoftMuteTimeMs = %f, SampleRate = %i, SoftMuteRamp = %f\n", mute.SoftMuteTimeMs,
               mute.SampleRate, mute.SoftMuteRamp);
      break;
    case ZQ_PARAM_SOFT_MUTE_MIN_GAIN:
      if (!in.ReadFloat(&value)) return 0;
      mute.SoftMuteMinGain = value;
      RecomputeSoftMute(graph);
      ZQ_TRACE(trace, L"SoftMuteMinGain = %f, SampleRate = %i\n", mute.SoftMuteMinGain, mute.SampleRate);
      WriteParam(&graph->Board, kParamSoftMuteMinGain, HalfGainToQ23(mute.SoftMuteMinGain));
      break;
    case ZQ_PARAM_SOFT_MUTE_MAX_GAIN:
      if (!in.ReadFloat(&value)) return 0;
      mute.SoftMuteMaxGain = value;
      RecomputeSoftMute(graph);
      ZQ_TRACE(trace, L"SoftMuteMaxGain = %f, SampleRate = %i\n", mute.SoftMuteMaxGain, mute.SampleRate);
      WriteParam(&graph->Board, kParamSoftMuteMaxGain, HalfGainToQ23(mute.SoftMuteMaxGain));
      break;
    case ZQ_PARAM_SOFT_MUTE_TYPE:
      if (!in.ReadInt32(&integer)) return 0;
      mute.SoftMuteType = integer;
      RecomputeSoftMute(graph);
      ZQ_TRACE(trace, L"SoftMuteType = %i, SampleRate = %i\n", mute.SoftMuteType, mute.SampleRate);
      WriteParam(&graph->Board, kParamSoftMuteType, mute.SoftMuteType);
      break;
    case ZQ_PARAM_CLEAN_BUFFERS:
      if (!in.ReadInt32(&integer)) return 0;  // the value itself is not used
      ZQ_TRACE(trace, L"AudioGraph_CleanBuffers.\n");
      WriteParam(&graph->Board, kParamCleanBuffers, 1);
      break;
    default:
      return -1;
  }
  return in.consumed();
}

}  // namespace

int32_t HalfGainToQ23(float x) {
  if (x == 1.0f) return 0x3FFFFF;
  return FloatToQ23(static_cast<double>(x) * 0.5) >> 8;
}

int32_t SetParameter(AudioGraph* graph, int32_t componentId, int32_t code, int32_t channel, const uint8_t* data,
                     int32_t dataSize) {
  CTraceFuncCall scope(graph->Trace, L"ZQDSPAPI_SetParameter");
  const int32_t firstByte = data && dataSize > 0 ? data[0] : 0;
  ZQ_TRACE(graph->Trace, L"ComponentId = %i, ParamId = %i, Channel = %i, Data[0] = 0x%02X, DataSize = %i\n",
           componentId, code, channel, firstByte, dataSize);
  ByteCursor in(data, dataSize);
  const int32_t consumed = SetGraphParameter(graph, code, in);
  if (consumed >= 0) return consumed;
  Component* component = ComponentAt(graph, componentId);
  if (!component || !component->ComponentSetParameter) return 0;
  return component->ComponentSetParameter(component, code, channel, data, dataSize, component->SampleRate);
}

void SetInputGain(AudioGraph* graph, float gain) {
  CTraceFuncCall scope(graph->Trace, L"ZQDSPAPI_SetInputGain");
  ZQ_TRACE(graph->Trace, L"Gain = %f.\n", gain);
  // The word carries the chain's headroom as well (chain/processing_format.h).
  const int32_t word = GainToFixed(kHeadroomGain * static_cast<double>(gain));
  StoreShared(graph->InputGain, word);
  ZQ_TRACE(graph->Trace, L"Writing input gain 0x%X.\n", word);
  WriteParam(&graph->Board, kParamInputGain, word);
}

}  // namespace zq
