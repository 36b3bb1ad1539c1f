#include <windows.h>
#include <cfgmgr32.h>

#include "platform/device_keys.h"

namespace zq::platform {

uint32_t LocateDeviceNode(const wchar_t* deviceInstanceId, DeviceNode* node) {
  if (!node) return kCmInvalidPointer;
  DEVINST instance = 0;
  const CONFIGRET result =
      CM_Locate_DevNodeW(&instance, const_cast<DEVINSTID_W>(deviceInstanceId), CM_LOCATE_DEVNODE_NORMAL);
  *node = result == CR_SUCCESS ? instance : 0;
  return result;
}

uint32_t OpenDeviceSoftwareKey(DeviceNode node, uint32_t access, RegistryKey* key) {
  if (!key) return kCmInvalidPointer;
  HKEY opened = nullptr;
  const CONFIGRET result =
      CM_Open_DevNode_Key(node, access, 0, RegDisposition_OpenExisting, &opened, CM_REGISTRY_SOFTWARE);
  // Some configuration managers report success without a key; the caller checks.
  *key = result == CR_SUCCESS ? reinterpret_cast<RegistryKey>(opened) : nullptr;
  return result;
}

}  // namespace zq::platform
