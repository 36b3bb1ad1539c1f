// On POSIX the emulated driver is the system's audio driver.
#include "audio_driver.h"

namespace zq::platform {

HResult CreateSystemAudioDeviceEnumerator(AudioDeviceEnumerator** enumerator) {
  return audiodriver::CreateEnumerator(enumerator);
}

}  // namespace zq::platform
