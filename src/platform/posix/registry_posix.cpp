// Registry stand-in over the file of registry_file.h. Every open reads the file anew,
// so a value set with zqreg between two calls is seen by the second, as on Windows.
#include <cstring>
#include <mutex>

#include "platform/debug_output.h"
#include "platform/registry.h"
#include "platform/registry_file.h"
#include "platform/text.h"

namespace zq::platform {

// A handle holds just a path and the granted rights, no key data. Each query or set looks the path
// up again in a freshly loaded file, so a handle can outlive its key.
struct RegistryKeyTag {
  std::string path;  // below HKLM
  uint32_t access = 0;
};

namespace {

// The empty path stands for the root itself; Join and HasKeyOrSubKeys both treat it so.
RegistryKeyTag g_localMachine{"", reg::kAllAccess};

constexpr uint32_t kWriteRights = reg::kSetValue | reg::kCreateSubKey;

// The 32-bit view of a 64-bit process sees HKLM\Software\X as Software\WOW6432Node\X.
std::string ViewPath(const std::string& path, uint32_t access) {
  if (!(access & reg::kWow64_32Key)) return path;
  const std::string folded = RegistryFile::Fold(path);
  // The backslash in the second test keeps a key such as "SoftwareX" out. For "SOFTWARE\X" the
  // first 8 characters are replaced and substr(8) keeps "\X".
  if (folded == "software" || folded.rfind("software\\", 0) == 0) {
    return "Software\\WOW6432Node" + path.substr(8);
  }
  return path;
}

// Root path "Software\X" and subkey "Y" give "Software\X\Y"; a null or empty subkey gives the
// root's own path, so a key can be reopened with other rights.
std::string Join(RegistryKey root, const wchar_t* subKey) {
  std::string sub = subKey ? WideToUtf8(subKey) : std::string();
  if (root->path.empty()) return sub;
  if (sub.empty()) return root->path;
  return root->path + "\\" + sub;
}

bool RootValid(RegistryKey root) { return root != nullptr; }

// The file as Load reads it. A refused file (a device, an oversize file) is reported
// on the debugger output, as Windows reports nothing of the sort but a wrong file
// named in ZQ_REGISTRY_FILE must be told; `*refused` tells writers not to replace it.
RegistryFile LoadFile(const std::string& fileName, bool* refused = nullptr) {
  std::string error;
  RegistryFile file = RegistryFile::Load(fileName, &error);
  if (refused) *refused = !error.empty();
  if (!error.empty()) {
    // Every open reads the file anew: say it once per file and reason, not per open.
    static std::mutex reportedLock;
    static std::string reported;
    std::lock_guard<std::mutex> hold(reportedLock);
    if (error != reported) {
      reported = error;
      WriteDebugOutput(Utf8ToWide(error + "\n").c_str());
    }
  }
  return file;
}

}  // namespace

RegistryKey LocalMachineKey() { return &g_localMachine; }

uint32_t OpenRegistryKey(RegistryKey root, const wchar_t* subKey, uint32_t access, RegistryKey* result) {
  if (!RootValid(root) || !result) return reg::kInvalidParameter;
  *result = nullptr;
  const std::string path = ViewPath(Join(root, subKey), access);
  RegistryFile file = LoadFile(RegistryFileName());
  if (!file.HasKeyOrSubKeys(path)) return reg::kFileNotFound;
  const RegistryKeyData* key = file.FindKey(path);
  if (key && key->readOnly && (access & kWriteRights)) return reg::kAccessDenied;
  *result = new RegistryKeyTag{path, access};
  return reg::kSuccess;
}

uint32_t CreateRegistryKey(RegistryKey root, const wchar_t* subKey, uint32_t access,
                           const SecurityAttributes* /*security: recorded by security_attributes*/,
                           RegistryKey* result) {
  if (!RootValid(root) || !result) return reg::kInvalidParameter;
  *result = nullptr;
  if (root != LocalMachineKey() && !(root->access & reg::kCreateSubKey)) return reg::kAccessDenied;
  const std::string fileName = RegistryFileName();
  if (fileName.empty()) return reg::kAccessDenied;
  const std::string path = ViewPath(Join(root, subKey), access);
  bool refused = false;
  RegistryFile file = LoadFile(fileName, &refused);
  if (refused) return reg::kAccessDenied;  // never replace what the file name names
  if (!file.FindKey(path)) {
    file.CreateKey(path);
    if (!file.Save(fileName)) return reg::kAccessDenied;
  }
  *result = new RegistryKeyTag{path, access};
  return reg::kSuccess;
}

uint32_t QueryRegistryValue(RegistryKey key, const wchar_t* name, uint32_t* type, void* data, uint32_t* size) {
  if (!RootValid(key)) return reg::kInvalidParameter;
  if (!(key->access & reg::kQueryValue)) return reg::kAccessDenied;
  RegistryFile file = LoadFile(RegistryFileName());
  RegistryKeyData* k = file.FindKey(key->path);
  const RegistryValue* value = k ? k->Find(name ? WideToUtf8(name) : std::string()) : nullptr;
  if (!value) return reg::kFileNotFound;

  // Text values come back as this process's wide characters with a terminator.
  std::vector<uint8_t> bytes = value->data;
  if (IsTextType(value->type)) {
    const std::wstring wide = WideTextOf(*value);
    bytes.resize(wide.size() * sizeof(wchar_t));
    std::memcpy(bytes.data(), wide.data(), bytes.size());
  }
  if (type) *type = value->type;
  const uint32_t needed = static_cast<uint32_t>(bytes.size());
  if (!size) return data ? reg::kInvalidParameter : reg::kSuccess;
  if (data && *size < needed) {
    *size = needed;
    return reg::kMoreData;
  }
  if (data && needed) std::memcpy(data, bytes.data(), needed);
  *size = needed;
  return reg::kSuccess;
}

uint32_t SetRegistryValue(RegistryKey key, const wchar_t* name, uint32_t type, const void* data, uint32_t size) {
  if (!RootValid(key)) return reg::kInvalidParameter;
  if (!data && size) return reg::kInvalidParameter;
  if (!(key->access & reg::kSetValue)) return reg::kAccessDenied;
  const std::string fileName = RegistryFileName();
  if (fileName.empty()) return reg::kAccessDenied;
  bool refused = false;
  RegistryFile file = LoadFile(fileName, &refused);
  if (refused) return reg::kAccessDenied;
  RegistryKeyData& k = file.CreateKey(key->path);
  if (k.readOnly) return reg::kAccessDenied;
  RegistryValue value{name ? WideToUtf8(name) : std::string(), type, {}};
  if (IsTextType(type)) {
    SetWideText(value, std::wstring_view(static_cast<const wchar_t*>(data), size / sizeof(wchar_t)));
  } else {
    const auto* bytes = static_cast<const uint8_t*>(data);
    value.data.assign(bytes, bytes + size);
  }
  if (auto* existing = k.Find(value.name)) {
    *existing = value;
  } else {
    k.values.push_back(value);
  }
  return file.Save(fileName) ? reg::kSuccess : reg::kAccessDenied;
}

void CloseRegistryKey(RegistryKey key) {
  // The root is a static object and must not be deleted; handles from open and create are
  // allocated with new.
  if (key && key != LocalMachineKey()) delete key;
}

}  // namespace zq::platform
