#include "transport/transport_factory.h"

#include <stdexcept>

#include "diag/comm_logger.h"
#include "transport/audio_dsp_comm.h"

namespace zq {
namespace {

TransportConstructor& InstalledConstructor() {
  static TransportConstructor constructor;
  return constructor;
}

// The built-in construction. Until the concrete transports are linked in, no module
// can be reached, which a real construction reports with the search's failure text.
std::unique_ptr<IAudioDspCommEx> ConstructBuiltIn(const TransportRequest&, std::unique_ptr<AudioDspCommLogger>) {
  throw std::runtime_error("Loading error!");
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
