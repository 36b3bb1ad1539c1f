#include "dspapi/module_identifiers.h"

#include <cwchar>

#include "diag/system_info.h"
#include "diag/trace_target.h"
#include "platform/registry.h"

namespace zq {
namespace {

constexpr wchar_t kApoKey[] = L"Software\\Quillon\\APO";

// Copies one override into `field`. An identifier that does not fit the 128-character
// field is refused rather than cut: a shortened identifier would name no module, while
// the default still may. For the same reason a value that is not text (a number or
// bytes read as characters) or holds no text is refused.
void ReadOverride(platform::RegistryKey key, const wchar_t* valueName, wchar_t* field, DBG_TRACE* trace) {
  namespace reg = platform::reg;
  wchar_t value[256] = {};  // 512 bytes on Windows
  uint32_t size = sizeof value - sizeof(wchar_t);
  uint32_t type = 0;
  if (platform::QueryRegistryValue(key, valueName, &type, value, &size) != reg::kSuccess) return;
  value[size / sizeof(wchar_t)] = L'\0';
  if (type != reg::kTypeSz && type != reg::kTypeExpandSz) {
    ZQ_TRACE(trace, L"%s is not a text value (type %i) and was ignored.\n", valueName, static_cast<int32_t>(type));
    return;
  }
  ZQ_TRACE(trace, L"%s\\%s = %s.\n", kApoKey, valueName, value);
  if (value[0] == L'\0') {
    ZQ_TRACE(trace, L"%s is empty and was ignored.\n", valueName);
    return;
  }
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
