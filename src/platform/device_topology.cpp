#include "platform/device_topology.h"

namespace zq::platform {

namespace {
AudioDeviceEnumeratorFactory g_factory = nullptr;
}  // namespace

HResult CreateAudioDeviceEnumerator(AudioDeviceEnumerator** enumerator) {
  if (!enumerator) return hresult::kPointer;
  *enumerator = nullptr;
  return g_factory ? g_factory(enumerator) : CreateSystemAudioDeviceEnumerator(enumerator);
}

void SetAudioDeviceEnumeratorFactory(AudioDeviceEnumeratorFactory factory) { g_factory = factory; }

}  // namespace zq::platform
