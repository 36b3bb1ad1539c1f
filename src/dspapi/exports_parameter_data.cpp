// The raw parameter exports: one block to or from the DSP module, without a graph.
// Nothing is thrown across this boundary.
#include "dspapi/zqdspapi.h"
#include "transport/parameter_data.h"

extern "C" {

ZQDSPAPI_EXPORT int32_t DSPUAPI_SendParameterData(int32_t platformSelector, const wchar_t* moduleGuid,
                                                  const wchar_t* endpointGuid, uint32_t parameterId, const void* data,
                                                  uint32_t size) {
  try {
    return zq::SendParameterData(platformSelector, moduleGuid, endpointGuid, parameterId, data, size);
  } catch (...) {
    return zq::kNoDspTransport;
  }
}

ZQDSPAPI_EXPORT int32_t DSPUAPI_ReceiveParameterData(int32_t platformSelector, const wchar_t* moduleGuid,
                                                     const wchar_t* endpointGuid, uint32_t parameterId, void* output,
                                                     uint32_t size) {
  try {
    return zq::ReceiveParameterData(platformSelector, moduleGuid, endpointGuid, parameterId, output, size);
  } catch (...) {
    return zq::kNoDspTransport;
  }
}

}  // extern "C"
