#include "transport/transport_factory.h"

#include "diag/comm_logger.h"
#include "transport/audio_dsp_comm.h"
#include "transport/audio_dsp_comm_acp.h"
#include "transport/audio_dsp_comm_isst.h"

namespace zq {
namespace {

TransportConstructor& InstalledConstructor() {
  static TransportConstructor constructor;
  return constructor;
}

std::unique_ptr<IAudioDspCommEx> ConstructBuiltIn(const TransportRequest& request,
                                                  std::unique_ptr<AudioDspCommLogger> logger) {
  if (request.kind == TransportKind::Isst) {
    return std::make_unique<AudioDspCommEx_iSST>(request.trace, request.simulation, request.moduleId,
                                                 request.endpointId, request.dataFlow, std::move(logger));
  }
  return std::make_unique<AudioDspCommEx_ACP>(request.trace, request.simulation, request.moduleId, request.endpointId,
                                              request.dataFlow, std::move(logger));
}

std::unique_ptr<IAudioDspCommEx> Construct(const TransportRequest& request, std::unique_ptr<AudioDspCommLogger> logger) {
  const TransportConstructor& installed = InstalledConstructor();
  if (installed) return installed(request, std::move(logger));
  return ConstructBuiltIn(request, std::move(logger));
}

}  // namespace

std::unique_ptr<IAudioDspCommEx> CreateIsstTransport(DBG_TRACE* trace, bool simulation, const platform::Guid& moduleId,
                                                     const platform::Guid& endpointId, int32_t dataFlow,
                                                     std::unique_ptr<AudioDspCommLogger> logger) {
  return Construct({TransportKind::Isst, trace, simulation, moduleId, endpointId, dataFlow}, std::move(logger));
}

std::unique_ptr<IAudioDspCommEx> CreateAcpTransport(DBG_TRACE* trace, bool simulation, const platform::Guid& moduleId,
                                                    const platform::Guid& endpointId, int32_t dataFlow,
                                                    std::unique_ptr<AudioDspCommLogger> logger) {
  return Construct({TransportKind::Acp, trace, simulation, moduleId, endpointId, dataFlow}, std::move(logger));
}

void SetTransportConstructor(TransportConstructor constructor) { InstalledConstructor() = std::move(constructor); }

}  // namespace zq
