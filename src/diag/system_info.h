#pragma once
#include <cstdint>

#include "diag/trace_target.h"
#include "platform/system_version.h"

namespace zq {

constexpr uint32_t kProductTypeLite = 0xBD;

// 1 on success, 0 on failure; `productType` is left alone on failure. `trace` may be null.
int DBG_TRACE_GetSystemInfo(DBG_TRACE* trace, platform::WindowsVersionInfo* version, uint32_t* productType);

}  // namespace zq
