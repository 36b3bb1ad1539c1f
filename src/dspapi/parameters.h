#pragma once
// The parameter interface: graph-level codes (negative) handled by the graph itself,
// every other code handed to the component the call names.
#include <cstdint>

#include "dspapi/audio_graph.h"

namespace zq {

// Returns the bytes consumed (graph-level codes) or the component's answer; 0 when
// nothing took the call or the data is shorter than the code reads.
int32_t SetParameter(AudioGraph* graph, int32_t componentId, int32_t code, int32_t channel, const uint8_t* data,
                     int32_t dataSize);
void SetInputGain(AudioGraph* graph, float gain);

// The DSP form of the soft-mute gains and ramp: exactly 1.0 gives 0x3FFFFF, any other
// x gives FloatToQ23(x * 0.5) >> 8 (a signed 24-bit value in a 32-bit word).
int32_t HalfGainToQ23(float x);

}  // namespace zq
