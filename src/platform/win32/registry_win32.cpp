/*
 * Thin layer over the registry functions that turns opaque RegistryKey values into HKEYs and back.
 * A key comes from LocalMachineKey, OpenRegistryKey or CreateRegistryKey, serves the value
 * functions, and goes back through CloseRegistryKey. Results are status codes, 0 for success; a
 * null key never reaches the system.
 */
#include <windows.h>

#include "platform/registry.h"
#include "platform/security_attributes.h"

namespace zq::platform {
namespace {

// A RegistryKey is an HKEY in disguise.
HKEY Native(RegistryKey key) { return reinterpret_cast<HKEY>(key); }
RegistryKey Wrap(HKEY key) { return reinterpret_cast<RegistryKey>(key); }

}  // namespace

RegistryKey LocalMachineKey() { return Wrap(HKEY_LOCAL_MACHINE); }

uint32_t OpenRegistryKey(RegistryKey root, const wchar_t* subKey, uint32_t access, RegistryKey* result) {
  if (!root || !result) return reg::kInvalidParameter;
  HKEY opened = nullptr;
  const LONG status = RegOpenKeyExW(Native(root), subKey, 0, access, &opened);
  *result = status == ERROR_SUCCESS ? Wrap(opened) : nullptr;
  return static_cast<uint32_t>(status);
}

// An existing key is opened rather than replaced, and the security attributes then have no effect:
// they apply only when the key is created here.
uint32_t CreateRegistryKey(RegistryKey root, const wchar_t* subKey, uint32_t access,
                           const SecurityAttributes* security, RegistryKey* result) {
  if (!root || !result) return reg::kInvalidParameter;
  // Attributes that could not be built are all zero: the key gets the default security.
  SECURITY_ATTRIBUTES attributes{};
  const bool withSecurity = security && security->length != 0 && security->securityDescriptor;
  if (withSecurity) {
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = security->securityDescriptor;
    attributes.bInheritHandle = security->inheritHandle ? TRUE : FALSE;
  }
  HKEY created = nullptr;
  const LONG status = RegCreateKeyExW(Native(root), subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                                      withSecurity ? &attributes : nullptr, &created, nullptr);
  *result = status == ERROR_SUCCESS ? Wrap(created) : nullptr;
  return static_cast<uint32_t>(status);
}

// On entry size holds the capacity of data in bytes, on return the size of the value. It is
// written back on failure too, so a caller told ERROR_MORE_DATA can allocate that much and ask
// again; a null data asks for the size alone.
uint32_t QueryRegistryValue(RegistryKey key, const wchar_t* name, uint32_t* type, void* data, uint32_t* size) {
  if (!key) return reg::kInvalidParameter;
  DWORD nativeType = 0;
  DWORD nativeSize = size ? *size : 0;
  const LONG status = RegQueryValueExW(Native(key), name, nullptr, &nativeType, static_cast<BYTE*>(data),
                                       size ? &nativeSize : nullptr);
  if (type) *type = nativeType;
  if (size) *size = nativeSize;
  return static_cast<uint32_t>(status);
}

uint32_t SetRegistryValue(RegistryKey key, const wchar_t* name, uint32_t type, const void* data, uint32_t size) {
  if (!key) return reg::kInvalidParameter;
  return static_cast<uint32_t>(RegSetValueExW(Native(key), name, 0, type, static_cast<const BYTE*>(data), size));
}

void CloseRegistryKey(RegistryKey key) {
  // LocalMachineKey is a predefined handle that no call here opened, so it is left alone.
  if (key && key != LocalMachineKey()) RegCloseKey(Native(key));
}

}  // namespace zq::platform
