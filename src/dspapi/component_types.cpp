#include "dspapi/component.h"

namespace zq {
namespace {
// Written by the control thread before any graph uses the type.
const ComponentDescriptor* g_componentTypes[kComponentTypeCount] = {};
}  // namespace

const ComponentDescriptor* FindComponentDescriptor(int32_t type) {
  if (type < 0 || type >= kComponentTypeCount) return nullptr;
  return g_componentTypes[type];
}

void RegisterComponentType(int32_t type, const ComponentDescriptor* descriptor) {
  if (type >= 0 && type < kComponentTypeCount) g_componentTypes[type] = descriptor;
}

}  // namespace zq
