/*
 * Reads the raw SMBIOS table and its version through WMI. ReadRawSmbiosTable starts COM on the
 * calling thread, and ReadFromWmi then goes from locator to services to enumerator to the first
 * table object, whose properties are copied into the caller's record. Small owner classes release
 * each COM reference, string and variant on every return path. On failure the record is left
 * empty.
 */
#include <windows.h>
#include <oleauto.h>
#include <wbemidl.h>

#include "platform/smbios_source.h"

namespace zq::platform {
namespace {

// Holds one COM reference and releases it when the scope ends, so the objects go
// in the reverse order of their creation.
template <typename T>
class ComReference {
 public:
  ComReference() = default;
  ~ComReference() {
    if (pointer_) pointer_->Release();
  }
  ComReference(const ComReference&) = delete;
  ComReference& operator=(const ComReference&) = delete;
  T* operator->() const { return pointer_; }
  // Call this only while the pointer is null: the callee overwrites it, and a reference already
  // held would never be released.
  T** Receive() { return &pointer_; }
  void** ReceiveVoid() { return reinterpret_cast<void**>(&pointer_); }
  T* get() const { return pointer_; }

 private:
  T* pointer_ = nullptr;
};

class BasicString {
 public:
  explicit BasicString(const wchar_t* text) : text_(SysAllocString(text)) {}
  ~BasicString() { SysFreeString(text_); }
  BasicString(const BasicString&) = delete;
  BasicString& operator=(const BasicString&) = delete;
  BSTR get() const { return text_; }

 private:
  BSTR text_;
};

class Variant {
 public:
  // The destructor's VariantClear reads the type tag, so the value must be initialized even if no
  // call fills it.
  Variant() { VariantInit(&value_); }
  ~Variant() { VariantClear(&value_); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  VARIANT* get() { return &value_; }

 private:
  VARIANT value_;
};

uint8_t ByteProperty(IWbemClassObject* object, const wchar_t* name) {
  Variant value;
  if (FAILED(object->Get(name, 0, value.get(), nullptr, nullptr))) return 0;
  return V_VT(value.get()) == VT_UI1 ? V_UI1(value.get()) : 0;
}

bool CopyByteArray(IWbemClassObject* object, std::vector<uint8_t>* data) {
  Variant value;
  if (FAILED(object->Get(L"SMBiosData", 0, value.get(), nullptr, nullptr))) return false;
  if (V_VT(value.get()) != (VT_ARRAY | VT_UI1) || !V_ARRAY(value.get())) return false;
  SAFEARRAY* array = V_ARRAY(value.get());
  const ULONG count = array->rgsabound[0].cElements;
  void* bytes = nullptr;
  if (FAILED(SafeArrayAccessData(array, &bytes))) return false;
  const auto* first = static_cast<const uint8_t*>(bytes);
  // The bytes belong to the variant, which frees them on return, so they are copied while the
  // array is locked.
  data->assign(first, first + count);
  SafeArrayUnaccessData(array);
  return true;
}

bool ReadFromWmi(RawSmbiosTable* table) {
  ComReference<IWbemLocator> locator;
  if (FAILED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                              locator.ReceiveVoid()))) {
    return false;
  }
  ComReference<IWbemServices> services;
  const BasicString wmiNamespace(L"ROOT\\WMI");
  if (FAILED(locator->ConnectServer(wmiNamespace.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                    services.Receive()))) {
    return false;
  }
  // WMI acts under the caller's identity, so the proxy must allow impersonation before the first
  // request goes through it.
  if (FAILED(CoSetProxyBlanket(services.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                               RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE))) {
    return false;
  }
  ComReference<IEnumWbemClassObject> enumerator;
  const BasicString className(L"MSSMBios_RawSMBiosTables");
  if (FAILED(services->CreateInstanceEnum(className.get(), 0, nullptr, enumerator.Receive()))) return false;
  ComReference<IWbemClassObject> object;
  ULONG returned = 0;
  // Next can succeed with no object when the enumeration is empty, so the count is tested as well.
  if (FAILED(enumerator->Next(WBEM_INFINITE, 1, object.Receive(), &returned)) || returned != 1) return false;
  table->majorVersion = ByteProperty(object.get(), L"SmbiosMajorVersion");
  table->minorVersion = ByteProperty(object.get(), L"SmbiosMinorVersion");
  return CopyByteArray(object.get(), &table->data);
}

}  // namespace

bool ReadRawSmbiosTable(RawSmbiosTable* table) {
  *table = {};
  // A thread that already joined a single-threaded apartment makes this fail. One already in the
  // multithreaded apartment gets a success code, which still needs the CoUninitialize below.
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return false;
  // The COM references live inside ReadFromWmi, so they are released before CoUninitialize runs.
  const bool read = ReadFromWmi(table);
  CoUninitialize();
  // The version may already be set when copying the data fails.
  if (!read) *table = {};
  return read;
}

}  // namespace zq::platform
