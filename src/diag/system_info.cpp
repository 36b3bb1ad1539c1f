#include "diag/system_info.h"

#include "diag/trace_scope.h"
#include "platform/dynamic_library.h"

namespace zq {

int DBG_TRACE_GetSystemInfo(DBG_TRACE* trace, platform::WindowsVersionInfo* version, uint32_t* productType) {
  CTraceFuncCall scope(trace, L"DBG_TRACE_GetSystemInfo");
  version->size = 284;
  version->servicePackText[0] = L'\0';
  if (!platform::QueryWindowsVersion(version)) {
    ZQ_TRACE(trace, L"Failed to retrieve Windows version with error code: %i\n", static_cast<int32_t>(platform::LastError()));
    return 0;
  }
  ZQ_TRACE(trace, L"Windows verson: %i.%i.%i\n", static_cast<int32_t>(version->major), static_cast<int32_t>(version->minor),
           static_cast<int32_t>(version->build));
  uint32_t type = 0;
  if (!platform::QueryProductType(version->major, version->minor, version->servicePackMajor, version->servicePackMinor,
                                  &type)) {
    ZQ_TRACE(trace, L"Failed to retrieve Windows product type with error code: %i\n",
             static_cast<int32_t>(platform::LastError()));
    return 0;
  }
  *productType = type;
  ZQ_TRACE(trace, L"Windows product type: 0x%X\n", type);
  return 1;
}

}  // namespace zq
