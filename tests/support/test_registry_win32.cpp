// TestRegistry on Windows: the .reg text of a test is written to the real registry
// (the 64-bit view, as the library reads it), and what it added is removed again.
#include <windows.h>

#include <cstdio>

#include "platform/registry.h"
#include "platform/registry_file.h"
#include "platform/text.h"
#include "support/test_environment.h"

namespace zq::test {
namespace {

constexpr REGSAM kView = KEY_WOW64_64KEY;

std::wstring Wide(const std::string& utf8) { return platform::Utf8ToWide(utf8); }

bool KeyExists(const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(path).c_str(), 0, KEY_READ | kView, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// The shortest leading part of `path` that does not exist yet (empty when it all does).
std::string FirstMissingKey(const std::string& path) {
  for (size_t end = path.find('\\'); ; end = path.find('\\', end + 1)) {
    const std::string prefix = path.substr(0, end);
    if (!KeyExists(prefix)) return prefix;
    if (end == std::string::npos) return "";
  }
}

bool ValueExists(HKEY key, const std::wstring& name) {
  return RegQueryValueExW(key, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

}  // namespace

void TestRegistry::Write(const std::string& text) {
  for (const auto& [path, name] : addedValues_) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(path).c_str(), 0, KEY_SET_VALUE | kView, &key) == ERROR_SUCCESS) {
      RegDeleteValueW(key, Wide(name).c_str());
      RegCloseKey(key);
    }
  }
  // A 64-bit test program sees the 64-bit view by default.
  for (const auto& path : addedKeys_) RegDeleteTreeW(HKEY_LOCAL_MACHINE, Wide(path).c_str());
  addedKeys_.clear();
  addedValues_.clear();

  const platform::RegistryFile file = platform::RegistryFile::Parse(text);
  for (const platform::RegistryKeyData* data : file.Keys()) {
    const std::string missing = FirstMissingKey(data->path);
    if (!missing.empty()) addedKeys_.push_back(missing);
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, Wide(data->path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS | kView, nullptr, &key, nullptr) != ERROR_SUCCESS) {
      continue;
    }
    for (const platform::RegistryValue& value : data->values) {
      const std::wstring name = Wide(value.name);
      if (missing.empty() && !ValueExists(key, name)) addedValues_.emplace_back(data->path, value.name);
      if (platform::IsTextType(value.type)) {
        const std::wstring textValue = platform::WideTextOf(value);
        RegSetValueExW(key, name.c_str(), 0, value.type, reinterpret_cast<const BYTE*>(textValue.data()),
                       static_cast<DWORD>(textValue.size() * sizeof(wchar_t)));
      } else {
        RegSetValueExW(key, name.c_str(), 0, value.type, value.data.data(), static_cast<DWORD>(value.data.size()));
      }
    }
    RegCloseKey(key);
  }
  // Kept in step for tests that look at it; the library reads the real registry here.
  FILE* out = std::fopen(file_.c_str(), "w");
  if (out) {
    std::fputs(text.c_str(), out);
    std::fclose(out);
  }
}

TestRegistry::~TestRegistry() { Write(""); }

}  // namespace zq::test
