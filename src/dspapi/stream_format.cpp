#include "dspapi/stream_format.h"

#include <cstring>

#include "dspapi/audio_graph.h"
#include "diag/trace_scope.h"

namespace zq {
namespace {

// Speaker position bit -> slot (0 left, 1 right, 2 centre, 3 LFE, 4/5 back, 6/7 side).
constexpr uint8_t kSlotOfPosition[18] = {0, 1, 2, 3, 4, 5, 0, 1, 2, 6, 7, 2, 0, 2, 1, 4, 2, 5};

uint8_t SlotOfPosition(int bit) { return bit < 18 ? kSlotOfPosition[bit] : 0; }

// Accepts a stereo proposal as it is; anything else becomes front left + front right.
int32_t NegotiateStereo(DBG_TRACE* trace, StreamFormat* format, const wchar_t* logFormat, int32_t rewritten) {
  if (!format) return 0;
  ZQ_TRACE(trace, logFormat, format->ChannelCount, static_cast<int32_t>(format->ChannelMask), format->SampleRate);
  if (format->ChannelCount == 2) return 0;
  format->ChannelCount = 2;
  SetChannelMask(format, 0x3);
  return rewritten;
}

// Each its own line: without the break the viewer shows the input, the output and the
// next message run together in one line.
constexpr const wchar_t* kInputLine = L"InChannelCount = %i, InChannelMask = %i, InSampleRate = %i\n";
constexpr const wchar_t* kOutputLine = L"OutChannelCount = %i, OutChannelMask = %i, OutSampleRate = %i\n";

}  // namespace

void SetChannelMask(StreamFormat* format, uint32_t mask) {
  format->ChannelMask = mask;
  std::memset(format->SlotSpeakers, 0, sizeof format->SlotSpeakers);
  int bit = 0;
  for (int channel = 0; channel < 8; ++channel) {
    while (bit < 32 && !(mask & (1u << bit))) ++bit;
    if (bit >= 32) {
      format->ChannelSlots[channel] = 0;
      continue;
    }
    const uint8_t slot = SlotOfPosition(bit);
    format->ChannelSlots[channel] = slot;
    format->SlotSpeakers[slot] = static_cast<uint8_t>(bit + 1);
    ++bit;
  }
}

int32_t IsInputFormatSupported(AudioGraph* graph, StreamFormat* format) {
  CTraceFuncCall scope(graph->Trace, L"ZQDSPAPI_IsInputFormatSupported");
  return NegotiateStereo(graph->Trace, format, kInputLine, 1);
}

int32_t IsOutputFormatSupported(AudioGraph* graph, StreamFormat* format) {
  CTraceFuncCall scope(graph->Trace, L"ZQDSPAPI_IsOutputFormatSupported");
  return NegotiateStereo(graph->Trace, format, kOutputLine, 2);
}

int32_t SetIOFormat(AudioGraph* graph, const StreamFormat* input, const StreamFormat* output) {
  CTraceFuncCall scope(graph->Trace, L"ZQDSPAPI_SetIOFormat");
  if (!input || !output) return 0;
  ZQ_TRACE(graph->Trace, kInputLine, input->ChannelCount, static_cast<int32_t>(input->ChannelMask), input->SampleRate);
  ZQ_TRACE(graph->Trace, kOutputLine, output->ChannelCount, static_cast<int32_t>(output->ChannelMask),
           output->SampleRate);
  if (std::memcmp(input, &graph->InputFormat, sizeof *input) == 0 &&
      std::memcmp(output, &graph->OutputFormat, sizeof *output) == 0) {
    ZQ_TRACE(graph->Trace, L"Format hasn't changed\n");
    return 0;
  }
  std::memcpy(&graph->InputFormat, input, sizeof *input);
  std::memcpy(&graph->OutputFormat, output, sizeof *output);
  return 0;
}

}  // namespace zq
