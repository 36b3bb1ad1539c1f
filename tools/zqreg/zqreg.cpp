// zqreg: the registry stand-in's command-line tool, spoken like Windows' reg.exe.
// The store is the file named by ZQ_REGISTRY_FILE.
//
//   zqreg add    KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/reg:64] [/f]
//                TYPE: REG_SZ (default), REG_EXPAND_SZ, REG_MULTI_SZ (strings separated
//                by the two characters \0), REG_DWORD, REG_QWORD, REG_BINARY, REG_NONE
//   zqreg query  KEY [/v NAME]
//   zqreg delete KEY [/v NAME] [/f]
//   zqreg access KEY read|full      (stand-in only: a key that grants read access only)
//
// KEY starts with HKLM\ or HKEY_LOCAL_MACHINE\. /reg:32 writes the 32-bit view
// (Software\WOW6432Node); /reg:64 is the default, as for a 64-bit process.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/registry_file.h"

using zq::platform::RegistryFile;
using zq::platform::RegistryValue;
namespace reg = zq::platform::reg;

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: zqreg add KEY [/v NAME|/ve] [/t TYPE] [/d DATA] [/reg:32|/reg:64] [/f]\n"
               "       zqreg query KEY [/v NAME]\n"
               "       zqreg delete KEY [/v NAME] [/f]\n"
               "       zqreg access KEY read|full\n"
               "The store is the file named by ZQ_REGISTRY_FILE.\n");
  return 2;
}

struct TypeName {
  const char* name;
  uint32_t type;
};
constexpr TypeName kTypes[] = {{"REG_SZ", reg::kTypeSz},         {"REG_EXPAND_SZ", reg::kTypeExpandSz},
                               {"REG_MULTI_SZ", reg::kTypeMultiSz}, {"REG_DWORD", reg::kTypeDword},
                               {"REG_QWORD", reg::kTypeQword},     {"REG_BINARY", reg::kTypeBinary},
                               {"REG_NONE", reg::kTypeNone}};

std::string HexBytes(const std::vector<uint8_t>& data) {
  std::string out;
  for (uint8_t b : data) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", b);
    out += hex;
  }
  return out;
}

std::string Print(const RegistryValue& v) {
  const char* typeName = nullptr;
  for (const auto& t : kTypes) {
    if (t.type == v.type) typeName = t.name;
  }
  char number[40];
  if ((v.type == reg::kTypeDword && v.data.size() == 4) || (v.type == reg::kTypeQword && v.data.size() == 8)) {
    unsigned long long n = 0;
    for (size_t b = v.data.size(); b-- > 0;) n = n << 8 | v.data[b];
    std::snprintf(number, sizeof number, "0x%llx", n);
    return std::string(typeName) + "    " + number;
  }
  if (v.type == reg::kTypeSz || v.type == reg::kTypeExpandSz) {
    return std::string(typeName) + "    " + std::string(v.data.begin(), v.data.end());
  }
  if (v.type == reg::kTypeMultiSz) {
    std::string out = std::string(typeName) + "    ";
    for (uint8_t b : v.data) out += b ? std::string(1, static_cast<char>(b)) : std::string("\\0");
    return out;
  }
  if (typeName && v.type != reg::kTypeDword && v.type != reg::kTypeQword) {
    return std::string(typeName) + "    " + HexBytes(v.data);
  }
  std::snprintf(number, sizeof number, "0x%x", v.type);  // a type without a name, or a number of the wrong size
  return std::string("REG_TYPE(") + number + ")    " + HexBytes(v.data);
}

// The value that `zqreg add /t type /d data` stores; nullopt with a message when the
// data does not fit the type.
std::optional<RegistryValue> MakeValue(const std::string& name, uint32_t type, const std::string& data) {
  RegistryValue value{name, type, {}};
  if (type == reg::kTypeSz || type == reg::kTypeExpandSz) {
    value.data.assign(data.begin(), data.end());
  } else if (type == reg::kTypeMultiSz) {
    for (size_t i = 0; i < data.size(); ++i) {
      const bool separator = data.compare(i, 2, "\\0") == 0;
      value.data.push_back(separator ? 0 : static_cast<uint8_t>(data[i]));
      if (separator) ++i;
    }
  } else if (type == reg::kTypeDword || type == reg::kTypeQword) {
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(data.c_str(), &end, 0);
    const bool tooBig = type == reg::kTypeDword && v > 0xffffffffull;
    if (data.empty() || *end != '\0' || errno == ERANGE || tooBig || data[0] == '-') {
      std::fprintf(stderr, "zqreg: '%s' is not a %s number\n", data.c_str(), type == reg::kTypeDword ? "32-bit" : "64-bit");
      return std::nullopt;
    }
    for (int b = 0; b < (type == reg::kTypeDword ? 4 : 8); ++b) value.data.push_back(static_cast<uint8_t>(v >> (8 * b)));
  } else {
    if (data.size() % 2 != 0 || data.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
      std::fprintf(stderr, "zqreg: binary data must be pairs of hex digits\n");
      return std::nullopt;
    }
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
      value.data.push_back(static_cast<uint8_t>(std::strtoul(data.substr(i, 2).c_str(), nullptr, 16)));
    }
  }
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string fileName = zq::platform::RegistryFileName();
  if (fileName.empty()) {
    std::fprintf(stderr, "zqreg: ZQ_REGISTRY_FILE is not set\n");
    return 1;
  }
  const std::string command = argv[1];
  auto path = RegistryFile::PathBelowLocalMachine(argv[2]);
  if (!path) {
    std::fprintf(stderr, "zqreg: only HKLM is supported\n");
    return 1;
  }
  std::string name, type = "REG_SZ", data, accessWord;
  bool hasName = false, view32 = false;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "/v" || a == "-v") && i + 1 < argc) {
      name = argv[++i];
      hasName = true;
    } else if (a == "/ve") {
      hasName = true;
    } else if ((a == "/t" || a == "-t") && i + 1 < argc) {
      type = argv[++i];
    } else if ((a == "/d" || a == "-d") && i + 1 < argc) {
      data = argv[++i];
    } else if (a == "/reg:32") {
      view32 = true;
    } else if (a == "/reg:64" || a == "/f") {
    } else if (command == "access" && accessWord.empty()) {
      accessWord = a;
    } else {
      return Usage();
    }
  }
  std::string keyPath = *path;
  if (view32 && RegistryFile::Fold(keyPath).rfind("software", 0) == 0) {
    keyPath = "Software\\WOW6432Node" + keyPath.substr(8);
  }

  std::string refused;
  RegistryFile file = RegistryFile::Load(fileName, &refused);
  if (!refused.empty()) {
    std::fprintf(stderr, "zqreg: %s\n", refused.c_str());
    return 1;  // and nothing written over it
  }
  if (command == "query") {
    auto* key = file.FindKey(keyPath);
    if (!key) {
      std::fprintf(stderr, "zqreg: the key was not found\n");
      return 1;
    }
    std::printf("HKEY_LOCAL_MACHINE\\%s\n", key->path.c_str());
    for (const auto& v : key->values) {
      if (hasName && RegistryFile::Fold(v.name) != RegistryFile::Fold(name)) continue;
      std::printf("    %s    %s\n", v.name.empty() ? "(Default)" : v.name.c_str(), Print(v).c_str());
    }
    return 0;
  }
  if (command == "add") {
    auto& key = file.CreateKey(keyPath);
    if (hasName) {
      const TypeName* known = nullptr;
      for (const auto& t : kTypes) {
        if (type == t.name) known = &t;
      }
      if (!known) {
        std::fprintf(stderr, "zqreg: unsupported type %s (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD, "
                     "REG_BINARY, REG_NONE)\n", type.c_str());
        return 2;
      }
      const auto made = MakeValue(name, known->type, data);
      if (!made) return 2;
      const RegistryValue& value = *made;
      if (auto* existing = key.Find(name)) {
        *existing = value;
      } else {
        key.values.push_back(value);
      }
    }
  } else if (command == "delete") {
    if (hasName) {
      auto* key = file.FindKey(keyPath);
      if (!key) return 1;
      std::erase_if(key->values, [&](const RegistryValue& v) { return RegistryFile::Fold(v.name) == RegistryFile::Fold(name); });
    } else if (!file.DeleteKey(keyPath)) {
      return 1;
    }
  } else if (command == "access") {
    if (accessWord != "read" && accessWord != "full") return Usage();
    file.CreateKey(keyPath).readOnly = accessWord == "read";
  } else {
    return Usage();
  }
  if (!file.Save(fileName)) {
    std::fprintf(stderr, "zqreg: cannot write %s\n", fileName.c_str());
    return 1;
  }
  std::printf("The operation completed successfully.\n");
  return 0;
}
