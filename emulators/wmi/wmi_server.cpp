// EmulatedWmi.dll: the WMI locator stand-in as an in-process COM server, registered
// in a test prefix as the InprocServer32 of the system's locator class
// (scripts/wine-com-servers). Tests read its live-object count through an export.
#include <windows.h>
#include <objbase.h>
#include <wbemidl.h>

#include <atomic>

#include "com/class_factory.h"
#include "wmi_objects.h"

namespace zq::wmi {

std::atomic<int64_t>& LiveObjects() {
  static std::atomic<int64_t> count{0};
  return count;
}

}  // namespace zq::wmi

namespace {

zq::com::SingleClassFactory<zq::wmi::CreateLocator> g_factory;

}  // namespace

extern "C" {

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  return g_factory.ClassObject(clsid, CLSID_WbemLocator, iid, object);
}

HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return g_factory.Locked() || zq::wmi::LiveObjects().load() > 0 ? S_FALSE : S_OK;
}

__declspec(dllexport) int64_t ZqEmulatedWmiObjects() { return zq::wmi::LiveObjects().load(); }

}  // extern "C"
