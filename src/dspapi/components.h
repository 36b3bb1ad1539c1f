#pragma once
#include <cstdint>

#include "dspapi/audio_graph.h"

namespace zq {

void CreateComponent(AudioGraph* graph, int32_t type, int32_t id, int32_t sampleRate, int32_t recordSampleRate);
void DisposeComponent(AudioGraph* graph, int32_t type, int32_t id);
// Disposes every component still in a slot, as DisposeComponent would; for Free.
void DisposeRemainingComponents(AudioGraph* graph);
void ClearComponents(AudioGraph* graph, int32_t id);
void IdleComponents(AudioGraph* graph);
// Runs one component on the audio thread, when it exists and is enabled.
void DispatchProcess(AudioGraph* graph, int32_t id, BufferList* buffers, StreamFormat* input, StreamFormat* output);

// The component under `id`, or null for an empty slot or an id outside 0..99.
Component* ComponentAt(AudioGraph* graph, int32_t id);

}  // namespace zq
