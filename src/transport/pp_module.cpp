#include "transport/pp_module.h"

namespace zq {

platform::Guid DataFlowIdOf(int32_t dataFlow) {
  return dataFlow == 1 ? ks::kCaptureDataFlowId : ks::kRenderDataFlowId;
}

ks::PPParameterProperty MakePPParameterProperty(const PPModule& module, uint32_t flags, uint32_t parameterId,
                                                uint8_t flag) {
  ks::PPParameterProperty property{};
  property.header.property.set = ks::kPPPropertySet;
  property.header.property.id = ks::kPPParameter;
  property.header.property.flags = flags;
  property.header.pinId = module.pinId;
  property.header.reserved = 0;
  property.header.dataFlowId = module.dataFlowId;
  property.header.moduleType = module.moduleType;
  property.header.moduleId = module.moduleId;
  property.parameterId = parameterId;
  property.flag = flag;
  return property;
}

}  // namespace zq
