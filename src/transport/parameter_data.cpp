#include "transport/parameter_data.h"

#include <zqdspapi.h>

#include <cstdio>
#include <stdexcept>

#include "diag/comm_logger.h"
#include "platform/guid_string.h"
#include "transport/audio_dsp_comm.h"
#include "transport/audio_dsp_comm_ex.h"
#include "transport/transport_factory.h"

namespace zq {
namespace {

// Raw transfers run without a trace: the search's messages are formatted and dropped.
constexpr int32_t kRawTransferHostType = ZQDSPAPI_HOST_APO;

std::unique_ptr<AudioDspCommLogger> MakeRawTransferLogger() {
  return std::make_unique<AudioDspCommLogger>(nullptr, kRawTransferHostType);
}

}  // namespace

int32_t CreateDspTransport(std::unique_ptr<AudioDspCommLogger> logger, int32_t platformSelector,
                           const wchar_t* moduleGuid, const wchar_t* endpointGuid,
                           std::unique_ptr<IAudioDspCommEx>& transport) {
  transport.reset();
  // A text that does not parse names no module or endpoint. The system's parser would
  // leave an all-zero GUID, which for the endpoint means "any endpoint": a mistyped
  // endpoint must not reach another device's module.
  const std::optional<platform::Guid> module = platform::ParseGuidString(moduleGuid);
  std::optional<platform::Guid> endpoint = platform::Guid{};
  if (endpointGuid) endpoint = platform::ParseGuidString(endpointGuid);
  if (!module || !endpoint) return kNoDspTransport;
  try {
    transport = platformSelector != 0
                    ? CreateAcpTransport(nullptr, false, *module, *endpoint, 0, std::move(logger))
                    : CreateIsstTransport(nullptr, false, *module, *endpoint, 0, std::move(logger));
    return 0;
  } catch (const std::runtime_error& error) {
    std::fputs(error.what(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return kNoDspTransport;
  }
}

int32_t SendParameterData(int32_t platformSelector, const wchar_t* moduleGuid, const wchar_t* endpointGuid,
                          uint32_t parameterId, const void* data, uint32_t size) {
  if (!data && size) return kStatusPointer;
  std::unique_ptr<IAudioDspCommEx> transport;
  const int32_t created = CreateDspTransport(MakeRawTransferLogger(), platformSelector, moduleGuid, endpointGuid, transport);
  if (!transport) return created;
  return transport->SetParameters(parameterId, data, size);
}

int32_t ReceiveParameterData(int32_t platformSelector, const wchar_t* moduleGuid, const wchar_t* endpointGuid,
                             uint32_t parameterId, void* output, uint32_t size) {
  if (!output && size) return kStatusPointer;
  std::unique_ptr<IAudioDspCommEx> transport;
  const int32_t created = CreateDspTransport(MakeRawTransferLogger(), platformSelector, moduleGuid, endpointGuid, transport);
  if (!transport) return created;
  return transport->GetParameters(parameterId, output, size);
}

}  // namespace zq
