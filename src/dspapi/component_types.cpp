#include "dspapi/component_types.h"

#include <zqdspapi.h>

#include "component/immersive_component.h"

namespace zq {
namespace {
// The immersive component is built in. The other entries are written by the control
// thread before any graph uses the type (tests register their own).
static_assert(ZQ_COMPONENT_IMMERSIVE == 0, "the built-in type is the table's first entry");
const ComponentDescriptor* g_componentTypes[kComponentTypeCount] = {&kImmersiveComponentDescriptor};
}  // namespace

const ComponentDescriptor* FindComponentDescriptor(int32_t type) {
  if (type < 0 || type >= kComponentTypeCount) return nullptr;
  return g_componentTypes[type];
}

void RegisterComponentType(int32_t type, const ComponentDescriptor* descriptor) {
  if (type >= 0 && type < kComponentTypeCount) g_componentTypes[type] = descriptor;
}

}  // namespace zq
