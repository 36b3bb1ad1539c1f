#pragma once
// The host's channel for meters, counters, status, soft mute, traffic statistics and
// captured presets: negative types are the graph's, others go to the named component.
#include <cstdint>

#include "dspapi/audio_graph.h"

namespace zq {

// Bytes written to `output` for a graph-level type, the component's answer otherwise.
// A request whose input is shorter than it reads, or that must write but has no
// output, is refused with 0 and does nothing.
int64_t ReadWriteData(AudioGraph* graph, int32_t componentId, int32_t type, const uint8_t* input, int32_t inputSize,
                      uint8_t* output);

}  // namespace zq
