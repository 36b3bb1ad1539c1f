#pragma once
// Construction of the DSP module transports from what the board link knows: its
// trace, the simulation flag, the module and endpoint GUIDs and the data flow.
// A construction that cannot reach its module throws std::runtime_error with the
// transport's failure text; the board link catches it and reports the text.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/guid.h"

namespace zq {

struct DBG_TRACE;
class AudioDspCommLogger;
class IAudioDspCommEx;

enum class TransportKind { Isst, Acp };

struct TransportRequest {
  TransportKind kind;
  DBG_TRACE* trace;  // not owned, may be null
  bool simulation;   // the ACP transport ignores it
  platform::Guid moduleId;
  platform::Guid endpointId;  // all zero: any endpoint
  int32_t dataFlow;           // 0 render, 1 capture
};

// The transport takes the logger also when construction fails.
std::unique_ptr<IAudioDspCommEx> CreateIsstTransport(DBG_TRACE* trace, bool simulation, const platform::Guid& moduleId,
                                                     const platform::Guid& endpointId, int32_t dataFlow,
                                                     std::unique_ptr<AudioDspCommLogger> logger);
std::unique_ptr<IAudioDspCommEx> CreateAcpTransport(DBG_TRACE* trace, bool simulation, const platform::Guid& moduleId,
                                                    const platform::Guid& endpointId, int32_t dataFlow,
                                                    std::unique_ptr<AudioDspCommLogger> logger);

using TransportConstructor =
    std::function<std::unique_ptr<IAudioDspCommEx>(const TransportRequest&, std::unique_ptr<AudioDspCommLogger>)>;

// Replaces the construction of both transports (tests install a recording
// transport); an empty function restores the built-in construction. Not thread-safe:
// install it before any board link is initialised.
void SetTransportConstructor(TransportConstructor constructor);

}  // namespace zq
