#pragma once
// The immersive component's parameter codes (ZQ_IMMERSIVE_*) and its read/write-data
// hook, as installed in its component header.
#include <cstdint>

#include "chain/component_header.h"

namespace zq {

// Bytes consumed; 0 for an unknown code or a payload shorter than the code reads
// (then nothing changes).
int32_t ImmersiveSetParameter(Component* component, int32_t code, int32_t channel, const uint8_t* data,
                              int32_t dataSize, int32_t sampleRate);
// The component answers no type of its own: always 0.
int64_t ImmersiveReadWriteData(Component* component, int32_t type, const uint8_t* data, int32_t dataSize,
                               uint8_t* output);

}  // namespace zq
