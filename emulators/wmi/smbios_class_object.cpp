// The instance of "MSSMBios_RawSMBiosTables" and its enumerator. The instance answers
// "SMBiosData" (a SAFEARRAY of bytes the caller frees with VariantClear) and the two
// version bytes; everything else a class object can do is "not supported".
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>
#include <string>

#include "wmi_objects.h"

namespace zq::wmi {

namespace {

// The version WMI reports beside the table; the DMI file carries none.
constexpr uint8_t kSmbiosMajor = 3;
constexpr uint8_t kSmbiosMinor = 4;

struct Instance {
  std::vector<uint8_t> data;
  bool dataIsNull = false;
};

// The table of the DMI file, if there is one.
std::optional<Instance> ReadInstance() {
  const char* folder = std::getenv("ZQ_SMBIOS_DIR");
  if (!folder || !*folder) return std::nullopt;
  std::ifstream in(std::string(folder) + "/DMI", std::ios::binary);
  if (!in) return std::nullopt;
  Instance instance;
  instance.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  const char* form = std::getenv("ZQ_WMI_SMBIOS_DATA");
  instance.dataIsNull = form && std::string(form) == "null";
  return instance;
}

class SmbiosObject final : public IWbemClassObject, public Counted {
 public:
  explicit SmbiosObject(Instance instance) : instance_(std::move(instance)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IWbemClassObject)) return E_NOINTERFACE;
    AddRef();
    *object = static_cast<IWbemClassObject*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return AddOne(); }
  ULONG STDMETHODCALLTYPE Release() override { return ReleaseOne(); }

  HRESULT STDMETHODCALLTYPE Get(LPCWSTR name, LONG, VARIANT* value, CIMTYPE* type, LONG* flavor) override {
    if (!name) return WBEM_E_INVALID_PARAMETER;
    if (flavor) *flavor = WBEM_FLAVOR_ORIGIN_PROPAGATED;
    if (value) VariantInit(value);
    if (_wcsicmp(name, L"SmbiosMajorVersion") == 0 || _wcsicmp(name, L"SmbiosMinorVersion") == 0) {
      if (type) *type = CIM_UINT8;
      if (value) {
        V_VT(value) = VT_UI1;
        V_UI1(value) = _wcsicmp(name, L"SmbiosMajorVersion") == 0 ? kSmbiosMajor : kSmbiosMinor;
      }
      return WBEM_S_NO_ERROR;
    }
    if (_wcsicmp(name, L"SMBiosData") == 0) {
      if (type) *type = CIM_UINT8 | CIM_FLAG_ARRAY;
      if (!value) return WBEM_S_NO_ERROR;
      if (instance_.dataIsNull) {
        V_VT(value) = VT_NULL;
        return WBEM_S_NO_ERROR;
      }
      SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(instance_.data.size()));
      if (!array) return WBEM_E_OUT_OF_MEMORY;
      void* bytes = nullptr;
      if (FAILED(SafeArrayAccessData(array, &bytes))) {
        SafeArrayDestroy(array);
        return WBEM_E_FAILED;
      }
      if (!instance_.data.empty()) std::memcpy(bytes, instance_.data.data(), instance_.data.size());
      SafeArrayUnaccessData(array);
      V_VT(value) = VT_ARRAY | VT_UI1;
      V_ARRAY(value) = array;
      return WBEM_S_NO_ERROR;
    }
    return WBEM_E_NOT_FOUND;
  }

  HRESULT STDMETHODCALLTYPE GetQualifierSet(IWbemQualifierSet**) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE Put(LPCWSTR, LONG, VARIANT*, CIMTYPE) override { return WBEM_E_READ_ONLY; }
  HRESULT STDMETHODCALLTYPE Delete(LPCWSTR) override { return WBEM_E_READ_ONLY; }
  HRESULT STDMETHODCALLTYPE GetNames(LPCWSTR, LONG, VARIANT*, SAFEARRAY**) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE BeginEnumeration(LONG) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE Next(LONG, BSTR*, VARIANT*, CIMTYPE*, LONG*) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE EndEnumeration() override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE GetPropertyQualifierSet(LPCWSTR, IWbemQualifierSet**) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE Clone(IWbemClassObject**) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE GetObjectText(LONG, BSTR*) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE SpawnDerivedClass(LONG, IWbemClassObject**) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE SpawnInstance(LONG, IWbemClassObject**) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE CompareTo(LONG, IWbemClassObject*) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE GetPropertyOrigin(LPCWSTR, BSTR*) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE InheritsFrom(LPCWSTR) override { return WBEM_S_FALSE; }
  HRESULT STDMETHODCALLTYPE GetMethod(LPCWSTR, LONG, IWbemClassObject**, IWbemClassObject**) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE PutMethod(LPCWSTR, LONG, IWbemClassObject*, IWbemClassObject*) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DeleteMethod(LPCWSTR) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE BeginMethodEnumeration(LONG) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE NextMethod(LONG, BSTR*, IWbemClassObject**, IWbemClassObject**) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE EndMethodEnumeration() override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE GetMethodQualifierSet(LPCWSTR, IWbemQualifierSet**) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE GetMethodOrigin(LPCWSTR, BSTR*) override { return WBEM_E_NOT_SUPPORTED; }

 private:
  Instance instance_;
};

// Hands out the instance (if any) once, then reports the end.
class SmbiosEnumerator final : public IEnumWbemClassObject, public Counted {
 public:
  explicit SmbiosEnumerator(std::optional<Instance> instance) : instance_(std::move(instance)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IEnumWbemClassObject)) return E_NOINTERFACE;
    AddRef();
    *object = static_cast<IEnumWbemClassObject*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return AddOne(); }
  ULONG STDMETHODCALLTYPE Release() override { return ReleaseOne(); }

  HRESULT STDMETHODCALLTYPE Reset() override {
    next_ = 0;
    return WBEM_S_NO_ERROR;
  }
  HRESULT STDMETHODCALLTYPE Next(LONG, ULONG count, IWbemClassObject** objects, ULONG* returned) override {
    if (!objects || !returned) return WBEM_E_INVALID_PARAMETER;
    *returned = 0;
    if (count == 0) return WBEM_S_NO_ERROR;
    if (!instance_ || next_ > 0) return WBEM_S_FALSE;
    auto* object = new (std::nothrow) SmbiosObject(*instance_);
    if (!object) return WBEM_E_OUT_OF_MEMORY;
    objects[0] = object;
    *returned = 1;
    ++next_;
    return count == 1 ? WBEM_S_NO_ERROR : WBEM_S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE NextAsync(ULONG, IWbemObjectSink*) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE Clone(IEnumWbemClassObject**) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE Skip(LONG, ULONG) override { return WBEM_E_NOT_SUPPORTED; }

 private:
  std::optional<Instance> instance_;
  ULONG next_ = 0;
};

}  // namespace

HRESULT CreateSmbiosEnumerator(IEnumWbemClassObject** enumerator) {
  *enumerator = new (std::nothrow) SmbiosEnumerator(ReadInstance());
  return *enumerator ? WBEM_S_NO_ERROR : WBEM_E_OUT_OF_MEMORY;
}

}  // namespace zq::wmi
