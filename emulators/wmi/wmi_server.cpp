// EmulatedWmi.dll: the WMI locator stand-in as an in-process COM server, registered
// in a test prefix as the InprocServer32 of the system's locator class
// (scripts/wine-com-servers). Tests read its live-object count through an export.
#include <windows.h>
#include <objbase.h>
#include <wbemidl.h>

#include <atomic>

#include "wmi_objects.h"

namespace zq::wmi {

std::atomic<int64_t>& LiveObjects() {
  static std::atomic<int64_t> count{0};
  return count;
}

}  // namespace zq::wmi

namespace {

std::atomic<LONG> g_serverLocks{0};

class LocatorFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
    *object = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  // A static object: its count is the server's lock instead.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return zq::wmi::CreateLocator(iid, object);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    g_serverLocks.fetch_add(lock ? 1 : -1);
    return S_OK;
  }
};

LocatorFactory g_factory;

}  // namespace

extern "C" {

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!IsEqualCLSID(clsid, CLSID_WbemLocator)) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(iid, object);
}

HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return g_serverLocks.load() > 0 || zq::wmi::LiveObjects().load() > 0 ? S_FALSE : S_OK;
}

__declspec(dllexport) int64_t ZqEmulatedWmiObjects() { return zq::wmi::LiveObjects().load(); }

}  // extern "C"
