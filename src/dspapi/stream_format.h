#pragma once
#include <cstddef>
#include <cstdint>

#include "dspapi/zqdspapi.h"

namespace zq {

using StreamFormat = ::ZQStreamFormat;
using BufferList = ::ZQBufferList;

static_assert(sizeof(StreamFormat) == 32);
static_assert(offsetof(StreamFormat, ChannelMask) == 4);
static_assert(offsetof(StreamFormat, FrameCount) == 8);
static_assert(offsetof(StreamFormat, SampleRate) == 12);
static_assert(offsetof(StreamFormat, ChannelSlots) == 16);
static_assert(offsetof(StreamFormat, SlotSpeakers) == 24);

// Stores the mask and derives the speaker slot of each of the first eight channels.
void SetChannelMask(StreamFormat* format, uint32_t mask);

struct AudioGraph;
int32_t IsInputFormatSupported(AudioGraph* graph, StreamFormat* format);
int32_t IsOutputFormatSupported(AudioGraph* graph, StreamFormat* format);
int32_t SetIOFormat(AudioGraph* graph, const StreamFormat* input, const StreamFormat* output);

}  // namespace zq
