// EmulatedAudioDriver.dll: the emulated driver as an in-process COM server. Registered
// in a test prefix as the InprocServer32 of the system's device enumerator class, it
// is what CoCreateInstance hands every program of that prefix (scripts/wine-com-servers
// registers and removes it). Tests read its live-object counts through two exports.
#include <windows.h>
#include <objbase.h>
#include <mmdeviceapi.h>

#include <vector>

#include "audio_driver.h"
#include "com/class_factory.h"
#include "com_objects.h"

namespace {

// The one class this server makes: the device enumerator.
zq::com::SingleClassFactory<zq::audiodriver::CreateComEnumerator> g_factory;

}  // namespace

extern "C" {

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  return g_factory.ClassObject(clsid, __uuidof(MMDeviceEnumerator), iid, object);
}

HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  const bool busy = g_factory.Locked() || zq::audiodriver::ComObjectsAlive() > 0 ||
                    zq::audiodriver::LiveObjects() > 0;
  return busy ? S_FALSE : S_OK;
}

// COM objects alive, and the seam objects alive beneath them: both are zero once a
// caller released every reference it took, whatever it took them through.
__declspec(dllexport) int64_t ZqEmulatedDriverComObjects() { return zq::audiodriver::ComObjectsAlive(); }
__declspec(dllexport) int64_t ZqEmulatedDriverModelObjects() { return zq::audiodriver::LiveObjects(); }
__declspec(dllexport) int64_t ZqEmulatedDriverMisuses() { return zq::audiodriver::ComMisuses(); }

// The driver's records, for a test program in the same process (built with the same
// compiler and C runtime, so the containers may cross).
__declspec(dllexport) void ZqEmulatedDriverKsCalls(std::vector<zq::audiodriver::KsCall>* calls) {
  *calls = zq::audiodriver::KsCalls();
}
__declspec(dllexport) void ZqEmulatedDriverSelectorCalls(std::vector<zq::audiodriver::SelectorCall>* calls) {
  *calls = zq::audiodriver::SelectorCalls();
}
__declspec(dllexport) void ZqEmulatedDriverClearRecords() { zq::audiodriver::ClearRecords(); }

}  // extern "C"
