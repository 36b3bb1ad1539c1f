#include <mutex>
#include <string>
#include <vector>

#include "platform/device_keys.h"
#include "platform/text.h"

namespace zq::platform {
namespace {

// Device node numbers are handed out per located instance id, like DEVINST values.
std::mutex g_nodesLock;
std::vector<std::wstring> g_nodes;

// A null or empty instance id names the root of the device tree, as with the
// configuration manager: it is always there and has no software key.
constexpr wchar_t kRootInstanceId[] = L"HTREE\\ROOT\\0";

std::wstring EnumKeyPath(const std::wstring& instanceId) { return L"SYSTEM\\CurrentControlSet\\Enum\\" + instanceId; }

}  // namespace

uint32_t LocateDeviceNode(const wchar_t* deviceInstanceId, DeviceNode* node) {
  if (!node) return kCmInvalidPointer;
  *node = 0;
  const bool root = !deviceInstanceId || !*deviceInstanceId;
  if (root) {
    deviceInstanceId = kRootInstanceId;
  } else {
    RegistryKey key = nullptr;
    if (OpenRegistryKey(LocalMachineKey(), EnumKeyPath(deviceInstanceId).c_str(), reg::kQueryValue, &key) !=
        reg::kSuccess) {
      return kCmNoSuchDevNode;
    }
    CloseRegistryKey(key);
  }
  std::lock_guard guard(g_nodesLock);
  for (size_t i = 0; i < g_nodes.size(); ++i) {
    if (g_nodes[i] == deviceInstanceId) {
      *node = static_cast<DeviceNode>(i + 1);
      return kCmSuccess;
    }
  }
  g_nodes.emplace_back(deviceInstanceId);
  *node = static_cast<DeviceNode>(g_nodes.size());
  return kCmSuccess;
}

uint32_t OpenDeviceSoftwareKey(DeviceNode node, uint32_t access, RegistryKey* key) {
  if (!key) return kCmInvalidPointer;
  *key = nullptr;
  std::wstring instanceId;
  {
    std::lock_guard guard(g_nodesLock);
    if (node == 0 || node > g_nodes.size()) return kCmNoSuchDevNode;
    instanceId = g_nodes[node - 1];
  }
  if (instanceId == kRootInstanceId) return kCmNoSuchRegistryKey;
  RegistryKey enumKey = nullptr;
  if (OpenRegistryKey(LocalMachineKey(), EnumKeyPath(instanceId).c_str(), reg::kQueryValue, &enumKey) != reg::kSuccess) {
    return kCmNoSuchDevNode;
  }
  wchar_t driver[256] = {};
  uint32_t size = sizeof driver - sizeof(wchar_t);
  const uint32_t read = QueryRegistryValue(enumKey, L"Driver", nullptr, driver, &size);
  CloseRegistryKey(enumKey);
  if (read != reg::kSuccess) return kCmNoSuchRegistryKey;
  const std::wstring softwarePath = std::wstring(L"SYSTEM\\CurrentControlSet\\Control\\Class\\") + driver;
  const uint32_t opened = OpenRegistryKey(LocalMachineKey(), softwarePath.c_str(), access, key);
  if (opened == reg::kFileNotFound) return kCmNoSuchRegistryKey;
  return opened == reg::kSuccess ? kCmSuccess : kCmRegistryError;
}

}  // namespace zq::platform
