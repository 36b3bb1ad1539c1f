#pragma once
#include <cstdint>

#include "chain/stream_records.h"

namespace zq {

// Stores the mask and derives the speaker slot of each of the first eight channels.
void SetChannelMask(StreamFormat* format, uint32_t mask);

struct AudioGraph;
int32_t IsInputFormatSupported(AudioGraph* graph, StreamFormat* format);
int32_t IsOutputFormatSupported(AudioGraph* graph, StreamFormat* format);
int32_t SetIOFormat(AudioGraph* graph, const StreamFormat* input, const StreamFormat* output);

}  // namespace zq
