#pragma once
// The configuration manager's device nodes and their software keys.
// On POSIX a device node exists when the registry stand-in has the key
// "SYSTEM\CurrentControlSet\Enum\<instance id>" below HKLM; its software key is
// "SYSTEM\CurrentControlSet\Control\Class\<Driver>", where <Driver> is that key's
// "Driver" value, as on Windows. A null or empty instance id locates the root of the
// device tree, which has no software key.
#include <cstdint>
#include "platform/registry.h"

namespace zq::platform {

using DeviceNode = uint32_t;

constexpr uint32_t kCmSuccess = 0;
constexpr uint32_t kCmNoSuchDevNode = 0x0D;
constexpr uint32_t kCmInvalidPointer = 0x03;
constexpr uint32_t kCmNoSuchRegistryKey = 0x2E;
constexpr uint32_t kCmRegistryError = 0x2F;

// CM_Locate_DevNodeW with a normal locate.
uint32_t LocateDeviceNode(const wchar_t* deviceInstanceId, DeviceNode* node);
// CM_Open_DevNode_Key for the software branch of the current hardware profile,
// opening an existing key with `access`.
uint32_t OpenDeviceSoftwareKey(DeviceNode node, uint32_t access, RegistryKey* key);

}  // namespace zq::platform
