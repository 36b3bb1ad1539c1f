#include "transport/isst_driver_link.h"

namespace zq {

platform::Guid DataFlowIdOf(int32_t dataFlow) {
  return dataFlow == 1 ? ks::kCaptureDataFlowId : ks::kRenderDataFlowId;
}

ks::PPParameterProperty MakePPParameterProperty(const IsstDriverLink& link, uint32_t flags, uint32_t parameterId,
                                                uint8_t flag) {
  ks::PPParameterProperty property{};
  property.header.property.set = ks::kPPPropertySet;
  property.header.property.id = ks::kPPParameter;
  property.header.property.flags = flags;
  property.header.pinId = link.pinId;
  property.header.reserved = 0;
  property.header.dataFlowId = link.dataFlowId;
  property.header.moduleType = link.moduleType;
  property.header.moduleId = link.moduleId;
  property.parameterId = parameterId;
  property.flag = flag;
  return property;
}

}  // namespace zq
