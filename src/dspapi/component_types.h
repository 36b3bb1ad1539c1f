#pragma once
// The component-type table of the graph.
#include <cstdint>

#include "chain/component_header.h"

namespace zq {

constexpr int32_t kComponentTypeCount = 4;

// The descriptor of a type, or null when the type has none.
const ComponentDescriptor* FindComponentDescriptor(int32_t type);
// Installs (or with null removes) the descriptor of a type. The immersive component
// registers type 0; tests may register their own types.
void RegisterComponentType(int32_t type, const ComponentDescriptor* descriptor);

}  // namespace zq
