#pragma once
// One raw parameter block exchanged with the DSP module without a graph: each call
// builds a transport for the named module on the named endpoint, transfers, and
// releases it. The exports DSPUAPI_SendParameterData/ReceiveParameterData call these.
#include <cstdint>
#include <memory>

namespace zq {

class AudioDspCommLogger;
class IAudioDspCommEx;

// Returned when no transport could be built.
constexpr int32_t kNoDspTransport = -1;

// Selector 0 builds the iSST transport (always searching the driver, never the
// simulation), any other value the ACP transport. GUID strings are in the braced
// registry form; a null endpoint string stands for any endpoint. The logger belongs to
// the transport from here on, also when construction fails. Returns 0 with the
// transport, or -1 with `transport` null: a failed search writes its failure text to
// standard output; a null or malformed GUID string fails before any search, quietly.
int32_t CreateDspTransport(std::unique_ptr<AudioDspCommLogger> logger, int32_t platformSelector,
                           const wchar_t* moduleGuid, const wchar_t* endpointGuid,
                           std::unique_ptr<IAudioDspCommEx>& transport);

// Status of the transfer: 0, -1 without a transport, 111 for ACP data above 4092 bytes,
// E_INVALIDARG above 64000 bytes on iSST, E_POINTER for a null buffer with a non-zero
// size (refused before any search), or the driver's HRESULT. A failed receive leaves
// the output untouched.
int32_t SendParameterData(int32_t platformSelector, const wchar_t* moduleGuid, const wchar_t* endpointGuid,
                          uint32_t parameterId, const void* data, uint32_t size);
int32_t ReceiveParameterData(int32_t platformSelector, const wchar_t* moduleGuid, const wchar_t* endpointGuid,
                             uint32_t parameterId, void* output, uint32_t size);

}  // namespace zq
