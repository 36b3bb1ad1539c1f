#pragma once
// The registry: real on Windows, a file-backed store on POSIX whose file is named by
// the environment variable ZQ_REGISTRY_FILE (see docs/architecture.md for its format).
// Results are Windows error codes (0 success).
#include <cstdint>
#include <string>

namespace zq::platform {

struct RegistryKeyTag;
using RegistryKey = RegistryKeyTag*;

// The predefined root; never closed.
RegistryKey LocalMachineKey();

namespace reg {
constexpr uint32_t kSuccess = 0;
constexpr uint32_t kFileNotFound = 2;
constexpr uint32_t kAccessDenied = 5;
constexpr uint32_t kInvalidParameter = 87;
constexpr uint32_t kMoreData = 234;

constexpr uint32_t kQueryValue = 0x0001;
constexpr uint32_t kSetValue = 0x0002;
constexpr uint32_t kCreateSubKey = 0x0004;
constexpr uint32_t kEnumerateSubKeys = 0x0008;
constexpr uint32_t kNotify = 0x0010;
constexpr uint32_t kWow64_64Key = 0x0100;
constexpr uint32_t kWow64_32Key = 0x0200;
constexpr uint32_t kRead = 0x20019;
constexpr uint32_t kWrite = 0x20006;
constexpr uint32_t kAllAccess = 0xF003F;

constexpr uint32_t kTypeNone = 0;
constexpr uint32_t kTypeSz = 1;
constexpr uint32_t kTypeExpandSz = 2;
constexpr uint32_t kTypeBinary = 3;
constexpr uint32_t kTypeDword = 4;
constexpr uint32_t kTypeMultiSz = 7;
constexpr uint32_t kTypeQword = 11;
}  // namespace reg

struct SecurityAttributes;

uint32_t OpenRegistryKey(RegistryKey root, const wchar_t* subKey, uint32_t access, RegistryKey* result);
// Creates the key or opens it when it exists; `security` may be null.
uint32_t CreateRegistryKey(RegistryKey root, const wchar_t* subKey, uint32_t access,
                           const SecurityAttributes* security, RegistryKey* result);
// RegQueryValueExW semantics: `size` is the buffer size in, the value size out;
// a buffer that is too small gives kMoreData.
uint32_t QueryRegistryValue(RegistryKey key, const wchar_t* name, uint32_t* type, void* data, uint32_t* size);
uint32_t SetRegistryValue(RegistryKey key, const wchar_t* name, uint32_t type, const void* data, uint32_t size);
void CloseRegistryKey(RegistryKey key);

}  // namespace zq::platform
