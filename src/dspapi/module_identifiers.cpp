#include "dspapi/module_identifiers.h"

#include <cstring>
#include <cwchar>

#include "diag/system_info.h"
#include "diag/trace_target.h"
#include "platform/registry.h"

namespace zq {
namespace {

constexpr wchar_t kApoKey[] = L"Software\\Quillon\\APO";

constexpr uint32_t kValueUnits = 256;  // the 512-byte buffer of UTF-16 units

// A value of another type than text arrives as its raw bytes; in a text buffer Windows
// reads them as UTF-16 code units, two bytes each, lowest first. The same on every
// platform, whatever the width of wchar_t. More bytes than the 512-byte buffer holds
// (with its terminator) fail the read there, and do here.
bool UnitsAsCharacters(wchar_t* value, uint32_t size) {
  if (size > 2 * (kValueUnits - 1)) return false;
  unsigned char bytes[2 * kValueUnits];
  std::memcpy(bytes, value, size);
  const uint32_t units = size / 2;
  for (uint32_t i = 0; i < units; ++i) value[i] = static_cast<wchar_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  value[units] = L'\0';
  return true;
}

// Copies one override into `field`, whatever the value's registry type: its bytes are
// read as characters up to the first NUL, as Windows reads them into a text buffer, and
// an empty value gives an empty identifier. An identifier that does not fit the
// 128-character field is refused rather than cut: a shortened identifier would name no
// module, while the default still may.
void ReadOverride(platform::RegistryKey key, const wchar_t* valueName, wchar_t* field, DBG_TRACE* trace) {
  namespace reg = platform::reg;
  wchar_t value[kValueUnits] = {};  // 512 bytes on Windows
  uint32_t size = sizeof value - sizeof(wchar_t);
  uint32_t type = 0;
  if (platform::QueryRegistryValue(key, valueName, &type, value, &size) != reg::kSuccess) return;
  if (type == reg::kTypeSz || type == reg::kTypeExpandSz || type == reg::kTypeMultiSz) {
    value[size / sizeof(wchar_t)] = L'\0';
  } else if (!UnitsAsCharacters(value, size)) {
    return;
  }
  ZQ_TRACE(trace, L"%s\\%s = %s.\n", kApoKey, valueName, value);
  if (std::wcslen(value) >= static_cast<size_t>(kModuleIdCapacity)) {
    ZQ_TRACE(trace, L"%s is longer than %i characters and was ignored.\n", valueName, kModuleIdCapacity - 1);
    return;
  }
  std::wcsncpy(field, value, kModuleIdCapacity);
  field[kModuleIdCapacity - 1] = L'\0';
}

}  // namespace

void ApplyModuleIdOverrides(HiFi2Board& board, DBG_TRACE* trace) {
  platform::WindowsVersionInfo version{};
  uint32_t productType = 0;
  DBG_TRACE_GetSystemInfo(nullptr, &version, &productType);
  if (productType == kProductTypeLite) return;
  platform::RegistryKey key = nullptr;
  if (platform::OpenRegistryKey(platform::LocalMachineKey(), kApoKey, platform::reg::kRead | platform::reg::kWow64_64Key,
                                &key) != platform::reg::kSuccess) {
    return;
  }
  ReadOverride(key, L"OverrideISSTModuleGUID", board.isstModuleId, trace);
  ReadOverride(key, L"OverrideACPModuleGUID", board.acpModuleId, trace);
  platform::CloseRegistryKey(key);
}

}  // namespace zq
