#pragma once
#include "dspapi/audio_graph.h"

namespace zq {

// Runs one host buffer through the graph. Never allocates, locks, waits or logs.
void ProcessGraph(AudioGraph* graph, BufferList* buffers, StreamFormat* input, StreamFormat* output);

// The final stage gives back the chain's headroom (chain/processing_format.h): x 4 with
// saturation at the 32-bit range.
void FinalStage(int32_t* samples, int32_t n);

}  // namespace zq
