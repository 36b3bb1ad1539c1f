/*
 * Carries module parameters to and from the ACP through a KS control. One constructor searches for
 * that control by module and endpoint, the other takes one over. SetModuleParameter and
 * GetModuleParameter then follow the same path: check the size, fill a fixed data block, build the
 * property header with MakeACPParameterProperty, pass both to KsProperty and trace the outcome. A
 * negative status from the control means failure.
 */
#include "transport/audio_dsp_comm_acp.h"

#include <cstring>

#include "diag/comm_logger.h"
#include "diag/trace_scope.h"
#include "transport/endpoint_discovery.h"

namespace zq {

ks::ACPProperty MakeACPParameterProperty(uint32_t flags, const platform::Guid& acpModuleId, uint32_t parameterId) {
  ks::ACPProperty property{};
  property.property.set = ks::kACPPropertySet;
  property.property.id = ks::kACPParameter;
  property.property.flags = flags;
  property.moduleId = acpModuleId;
  property.parameterKind = ks::kACPParameterKind;
  property.parameterId = parameterId;
  return property;
}

AudioDspCommEx_ACP::AudioDspCommEx_ACP(DBG_TRACE* trace, bool /*simulation*/, const platform::Guid& moduleId,
                                       const platform::Guid& endpointId, int32_t dataFlow,
                                       std::unique_ptr<AudioDspCommLogger> logger)
    : AudioDspCommEx(trace, std::move(logger)) {
  CTraceFuncCall scope(Trace(), L"AudioDspCommEx_ACP");
  uint32_t pinId = 0;
  uint32_t moduleType = 0;
  // The search needs pinId and moduleType, but they are not used afterwards. The logger was moved
  // into the base class, so its stream comes from Logger().
  const int result =
      FindDspModule(moduleId, endpointId, dataFlow, ksControl_, pinId, moduleType, Logger().Stream(), DspModuleProbe::ACP);
  FailUnlessFound(result);
  RequireControl();
}

AudioDspCommEx_ACP::AudioDspCommEx_ACP(DBG_TRACE* trace, platform::TopologyRef<platform::KsControl> control,
                                       std::unique_ptr<AudioDspCommLogger> logger)
    : AudioDspCommEx(trace, std::move(logger)), ksControl_(std::move(control)) {
  CTraceFuncCall scope(Trace(), L"AudioDspCommEx_ACP");
  RequireControl();
}

AudioDspCommEx_ACP::~AudioDspCommEx_ACP() = default;  // releases the KS control

// Both constructors end here because the parameter methods use ksControl_ without testing it.
void AudioDspCommEx_ACP::RequireControl() {
  if (!ksControl_) FailConstruction(kAcpNotFoundText);
}

// Reports success without touching the output buffer, so a caller must not expect samples in it.
int32_t AudioDspCommEx_ACP::ProcessAudio(const int32_t*, int32_t*, uint32_t) { return 0; }

int32_t AudioDspCommEx_ACP::SetModuleParameter(uint32_t paramId, const void* data, uint32_t size) {
  // This limit keeps the memcpy inside the fixed block, so it must stay ahead of the copy.
  if (size > ks::kACPDataBytes) {
    ZQ_TRACE(Trace(), L"Failed to send parameter to ACP. Parameter data is too big (%i bytes).\n",
             static_cast<int32_t>(size));
    return kStatusAcpDataTooBig;
  }
  // A null pointer is accepted with size 0 and sends an empty block.
  if (!data && size) return kStatusPointer;
  // The whole block is passed on whatever the size, so it is zeroed: stack leftovers would
  // otherwise follow a short parameter to the driver.
  ks::ACPDataBlock block{};
  block.size = size;
  if (size) std::memcpy(block.data, data, size);
  ks::ACPProperty property = MakeACPParameterProperty(ks::kPropertySet, acpModuleId_, paramId);
  uint32_t returned = 0;
  const int32_t status = ksControl_->KsProperty(&property, sizeof property, &block, sizeof block, &returned);
  if (status >= 0) {
    ZQ_TRACE(Trace(), L"Sent parameter with ID %i to ACP.\n", static_cast<int32_t>(paramId));
  } else {
    ZQ_TRACE(Trace(), L"Failed to send parameter to ACP with error %i.\n", status);
  }
  return status;
}

// On entry block->size is the number of bytes wanted. The block's data is written only on success,
// so after a failure it holds what it held before.
int32_t AudioDspCommEx_ACP::GetModuleParameter(PPParameterBlock* block, uint32_t paramId, uint8_t /*flag*/) {
  if (!block) return kStatusPointer;
  const uint32_t requested = block->size;
  if (requested > ks::kACPDataBytes) {
    ZQ_TRACE(Trace(), L"Failed to send parameter to ACP. Parameter data is too big (%i bytes).\n",
             static_cast<int32_t>(requested));
    return kStatusAcpDataTooBig;
  }
  ks::ACPDataBlock answer{};
  answer.size = requested;
  ks::ACPProperty property = MakeACPParameterProperty(ks::kPropertyGet, acpModuleId_, paramId);
  uint32_t returned = 0;
  const int32_t status = ksControl_->KsProperty(&property, sizeof property, &answer, sizeof answer, &returned);
  if (status < 0) {
    ZQ_TRACE(Trace(), L"Failed to receive parameter from ACP with error %i.\n", status);
    return status;
  }
  ZQ_TRACE(Trace(), L"Received parameter with ID %i from ACP.\n", static_cast<int32_t>(paramId));
  // Exactly the requested bytes, whatever size the driver wrote back: the caller's
  // block keeps the requested size.
  std::memcpy(block->data, answer.data, requested);
  return status;
}

}  // namespace zq
