#pragma once
// The probes of a candidate pin on the wave filter's KS control: the PP interface
// version and module list (iSST effect module), or the ACP module status.
#include <cstdint>
#include <ostream>

#include "platform/device_topology.h"
#include "platform/guid.h"

namespace zq {

// True when the pin answers interface version 1 and its module list holds `moduleId`;
// `moduleType` then receives the entry's type. Every entry of the list is logged.
bool ProbePPModule(platform::KsControl& control, uint32_t pinId, const platform::Guid& moduleId, uint32_t& moduleType,
                   std::ostream& log);

// True when the module status query for `moduleId` succeeds (the query names no pin).
bool ProbeACPModule(platform::KsControl& control, const platform::Guid& moduleId, std::ostream& log);

}  // namespace zq
