#pragma once
// The root below which "Software\Quillon\APO" is read: HKLM, or on the edition with
// product type 189 the software key of the endpoint's device node.
#include "diag/trace_target.h"
#include "platform/registry.h"

namespace zq {

// Returns LocalMachineKey() or an open device key that the caller closes.
platform::RegistryKey DBG_TRACE_GetAPORootRegKeyHandle(DBG_TRACE* trace, const wchar_t* deviceInstanceId);

}  // namespace zq
