#pragma once
// The text form of the registry stand-in, shared by the POSIX registry and the
// zqreg tool. The file reads like a .reg export, in UTF-8:
//
//   [HKEY_LOCAL_MACHINE\Software\Quillon\APO]
//   @access=read                       ; stand-in only: the key grants read access only
//   "OverrideISSTModuleGUID"="{87D8A092-047A-4409-8255-F0890CF2E8DB}"
//   "DSPSetParameterDelayMs"=dword:00000014
//   "Blob"=hex:01,02,03
//   "Big"=qword:0000000100000002
//   "Path"=expand:"%WINDIR%\\System32"
//   "List"=multi:"first","second"
//   "Other"=hex(5):00,00,00,01         ; any other type: its number and raw bytes
//
// Key paths compare without regard to letter case, as on Windows; the root is
// written HKEY_LOCAL_MACHINE or HKLM. Every record is one line, so nothing a key or
// value holds may break a line: in key paths control characters and '%' are written
// %XX; in quoted texts '"' and '\' take a backslash, line breaks are \n and \r and
// other control characters \xXX. Every value type reads back as it was written.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zq::platform {

struct RegistryValue {
  std::string name;  // UTF-8; empty for the default value
  uint32_t type = 0;
  // The text types (REG_SZ, REG_EXPAND_SZ) hold UTF-8 without terminator; REG_MULTI_SZ
  // holds its strings in UTF-8 separated by single NULs, without terminators.
  std::vector<uint8_t> data;
};

bool IsTextType(uint32_t type);  // REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ
// A text value as the Windows API hands it out: wide text with its terminator (for
// REG_MULTI_SZ every string terminated, then one more terminator).
std::wstring WideTextOf(const RegistryValue& value);
// Stores wide text of a text type as the file keeps it; trailing terminators dropped.
void SetWideText(RegistryValue& value, std::wstring_view wide);

struct RegistryKeyData {
  std::string path;  // as first written, without the root
  bool readOnly = false;
  std::vector<RegistryValue> values;
  RegistryValue* Find(const std::string& name);
};

class RegistryFile {
 public:
  // The largest file Load reads. The registry of a machine exported whole is a few
  // tens of MiB; the stand-in's files hold a few keys.
  static constexpr size_t kMaxFileBytes = 16 * 1024 * 1024;
  // Missing file: empty registry. A file that is not a regular file (a device, a FIFO,
  // a folder) or holds more than kMaxFileBytes also reads as an empty registry, and
  // `error` (when given) says why.
  static RegistryFile Load(const std::string& fileName, std::string* error = nullptr);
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
