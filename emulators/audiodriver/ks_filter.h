#pragma once
// The KS property answers of one emulated filter (internal).
#include "topology_model.h"

namespace zq::audiodriver {

// Answers one KsProperty call on `device`'s control and records it.
HResult FilterKsProperty(const Topology& topology, int device, const void* property, uint32_t propertyLength, void* data,
                         uint32_t dataLength, uint32_t* bytesReturned);

// The module list a pin answers: header, then 148-byte entries; names and versions
// of 64 bytes or more fill their field without a terminator, as a careless driver would.
std::vector<uint8_t> ModuleListBytes(const Pin& pin);

}  // namespace zq::audiodriver
