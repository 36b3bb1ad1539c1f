/*
 * Passes a parameter request to the emulated DSP library once the device's faults and the
 * library's presence have been checked; the library's result goes back unaltered.
 */
#include "hosted_dsp.h"

#include "emulated_dsp_client.h"
#include "transport/ks_messages.h"

namespace zq::audiodriver {

namespace {
constexpr HResult kNotReady = static_cast<HResult>(0x80070015);  // HRESULT_FROM_WIN32(ERROR_NOT_READY)
}  // namespace

HResult HostedDspParameter(const Device& device, HostedDspSet set, uint32_t flags, const uint8_t* property,
                           uint32_t propertyLength, void* data, uint32_t dataLength, uint32_t* returned) {
  // Only the set flag decides: a request without it counts as a read, whatever other bits it
  // carries.
  const char* call = (flags & ks::kPropertySet) ? "parameterSet" : "parameterGet";
  if (const auto fault = FaultOf(device.faults, call)) return *fault;
  // Without its DSP library the driver answers as a DSP that is not running.
  const emulator::EmulatedDspClient* dsp = emulator::EmulatedDspLibrary();
  if (!dsp) return kNotReady;
  return set == HostedDspSet::PP ? dsp->PPParameter(property, propertyLength, data, dataLength, returned)
                                 : dsp->ACPParameter(property, propertyLength, data, dataLength, returned);
}

}  // namespace zq::audiodriver
