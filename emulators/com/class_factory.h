#pragma once
// The class factory of an in-process COM server that makes one class, shared by the
// stand-ins that register themselves in a test prefix. The factory is a static object,
// so its reference count is the server's lock count instead; aggregation is refused.
#include <windows.h>
#include <objbase.h>

#include <atomic>

namespace zq::com {

template <HRESULT (*Create)(REFIID, void**)>
class SingleClassFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
    *object = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return Create(iid, object);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    locks_.fetch_add(lock ? 1 : -1);
    return S_OK;
  }

  bool Locked() const { return locks_.load() > 0; }

  // DllGetClassObject's answer for this server's one class.
  HRESULT ClassObject(REFCLSID clsid, REFCLSID served, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!IsEqualCLSID(clsid, served)) return CLASS_E_CLASSNOTAVAILABLE;
    return QueryInterface(iid, object);
  }

 private:
  std::atomic<LONG> locks_{0};
};

}  // namespace zq::com
