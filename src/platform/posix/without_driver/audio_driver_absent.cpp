// The library built alone (ZQ_LIBRARY_ONLY) has no emulated audio driver behind the
// device-topology seam: the enumerator cannot be created, as on a Windows machine
// whose audio service is missing, so the DSP module search finds nothing and a
// hardware graph reports that it has no transport. The host path needs no driver.
#include "platform/device_topology.h"

namespace zq::platform {

HResult CreateSystemAudioDeviceEnumerator(AudioDeviceEnumerator** enumerator) {
  if (enumerator) *enumerator = nullptr;
  return static_cast<HResult>(0x80040154);  // REGDB_E_CLASSNOTREG: no such class here
}

}  // namespace zq::platform
