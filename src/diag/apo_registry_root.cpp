#include "diag/apo_registry_root.h"

#include "diag/system_info.h"
#include "diag/trace_scope.h"
#include "platform/device_keys.h"
#include "platform/security_attributes.h"

namespace zq {

platform::RegistryKey DBG_TRACE_GetAPORootRegKeyHandle(DBG_TRACE* trace, const wchar_t* deviceInstanceId) {
  namespace reg = platform::reg;
  CTraceFuncCall scope(trace, L"DBG_TRACE_GetAPORootRegKeyHandle");
  platform::WindowsVersionInfo version{};
  uint32_t productType = 0;
  DBG_TRACE_GetSystemInfo(trace, &version, &productType);
  if (productType != kProductTypeLite) return platform::LocalMachineKey();

  platform::DeviceNode node = 0;
  const uint32_t located = platform::LocateDeviceNode(deviceInstanceId, &node);
  if (located != platform::kCmSuccess) {
    ZQ_TRACE(trace, L"Failed to access endpoint's device node with error code: %i\n", static_cast<int32_t>(located));
    return platform::LocalMachineKey();
  }
  ZQ_TRACE(trace, L"Located device instance ID: '%i'\n", static_cast<int32_t>(node));

  platform::RegistryKey softwareKey = nullptr;
  if (platform::OpenDeviceSoftwareKey(node, reg::kAllAccess, &softwareKey) == platform::kCmSuccess && softwareKey) {
    ZQ_TRACE(trace, L"Was able to access device's software key with KEY_ALL_ACCESS permissions.\n");
    platform::RegistryKey subKey = nullptr;
    const uint32_t created = platform::CreateRegistryKey(softwareKey, L"Quillon", reg::kAllAccess | reg::kWow64_64Key,
                                                         &platform::EveryoneReadWriteAttributes(), &subKey);
    if (created != reg::kSuccess) {
      ZQ_TRACE(trace, L"Failed to create 'Quillon' subkey with error code: %i\n", static_cast<int32_t>(created));
    } else {
      ZQ_TRACE(trace, L"Created 'Quillon' subkey.\n");
      platform::CloseRegistryKey(subKey);
    }
    return softwareKey;
  }

  const uint32_t readOnly = platform::OpenDeviceSoftwareKey(node, reg::kQueryValue | reg::kEnumerateSubKeys | reg::kNotify,
                                                            &softwareKey);
  // A configuration manager may report success with no key; only a real key counts.
  if (readOnly == platform::kCmSuccess && softwareKey) {
    ZQ_TRACE(trace,
             L"Was able to access device's software key with KEY_QUERY_VALUE | KEY_NOTIFY | KEY_ENUMERATE_SUB_KEYS "
             L"permissions.\n");
    return softwareKey;
  }
  ZQ_TRACE(trace, L"Failed to access CM_REGISTRY_SOFTWARE with error code: %i\n", static_cast<int32_t>(readOnly));
  return platform::LocalMachineKey();
}

}  // namespace zq
