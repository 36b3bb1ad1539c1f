#pragma once
// The DSP the emulated driver hosts (internal): the parameter properties of the PP set
// (id 3) and of the ACP set (id 0) are handed to the emulated DSP library, which runs
// our DSP module form. The device's fault knobs "parameterSet" and "parameterGet" fail
// the writes or the reads before the DSP sees them.
#include "topology_model.h"

namespace zq::audiodriver {

enum class HostedDspSet { PP, ACP };

HResult HostedDspParameter(const Device& device, HostedDspSet set, uint32_t flags, const uint8_t* property,
                           uint32_t propertyLength, void* data, uint32_t dataLength, uint32_t* returned);

}  // namespace zq::audiodriver
