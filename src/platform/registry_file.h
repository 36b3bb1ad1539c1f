#pragma once
// The text form of the registry stand-in, shared by the POSIX registry and the
// zqreg tool. The file reads like a .reg export, in UTF-8:
//
//   [HKEY_LOCAL_MACHINE\Software\Quillon\APO]
//   @access=read                       ; stand-in only: the key grants read access only
//   "OverrideISSTModuleGUID"="{87D8A092-047A-4409-8255-F0890CF2E8DB}"
//   "DSPSetParameterDelayMs"=dword:00000014
//   "Blob"=hex:01,02,03
//
// Key paths compare without regard to letter case, as on Windows; the root is
// written HKEY_LOCAL_MACHINE or HKLM.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zq::platform {

struct RegistryValue {
  std::string name;  // UTF-8; empty for the default value
  uint32_t type = 0;
  std::vector<uint8_t> data;  // REG_SZ holds UTF-8 text without terminator
};

struct RegistryKeyData {
  std::string path;  // as first written, without the root
  bool readOnly = false;
  std::vector<RegistryValue> values;
  RegistryValue* Find(const std::string& name);
};

class RegistryFile {
 public:
  // Missing file: empty registry.
  static RegistryFile Load(const std::string& fileName);
  // Atomic replace (temporary file and rename). False on failure.
  bool Save(const std::string& fileName) const;
  static RegistryFile Parse(const std::string& text);
  std::string Serialize() const;

  RegistryKeyData* FindKey(const std::string& path);
  RegistryKeyData& CreateKey(const std::string& path);  // parents are implied
  bool DeleteKey(const std::string& path);              // the key and its subkeys
  bool HasKeyOrSubKeys(const std::string& path) const;
  std::vector<const RegistryKeyData*> Keys() const;

  // Strips "HKEY_LOCAL_MACHINE\" or "HKLM\"; nullopt for another root.
  static std::optional<std::string> PathBelowLocalMachine(const std::string& fullPath);
  static std::string Fold(const std::string& path);  // case folded, separators trimmed

 private:
  std::map<std::string, RegistryKeyData> keys_;
};

// The file the stand-in uses: $ZQ_REGISTRY_FILE, or empty when unset.
std::string RegistryFileName();

}  // namespace zq::platform
