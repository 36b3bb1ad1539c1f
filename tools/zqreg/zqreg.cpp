// zqreg: the registry stand-in's command-line tool, spoken like Windows' reg.exe.
// The store is the file named by ZQ_REGISTRY_FILE.
//
//   zqreg add    KEY [/v NAME | /ve] [/t REG_SZ|REG_DWORD|REG_BINARY] [/d DATA] [/reg:64] [/f]
//   zqreg query  KEY [/v NAME]
//   zqreg delete KEY [/v NAME] [/f]
//   zqreg access KEY read|full      (stand-in only: a key that grants read access only)
//
// KEY starts with HKLM\ or HKEY_LOCAL_MACHINE\. /reg:32 writes the 32-bit view
// (Software\WOW6432Node); /reg:64 is the default, as for a 64-bit process.
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

std::string Print(const RegistryValue& v) {
  if (v.type == reg::kTypeSz) return "REG_SZ    " + std::string(v.data.begin(), v.data.end());
  if (v.type == reg::kTypeDword && v.data.size() == 4) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%x", v.data[0] | v.data[1] << 8 | v.data[2] << 16 | unsigned(v.data[3]) << 24);
    return std::string("REG_DWORD    ") + text;
  }
  std::string out = "REG_BINARY    ";
  for (uint8_t b : v.data) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", b);
    out += hex;
  }
  return out;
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

  RegistryFile file = RegistryFile::Load(fileName);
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
      RegistryValue value{name, 0, {}};
      if (type == "REG_SZ") {
        value.type = reg::kTypeSz;
        value.data.assign(data.begin(), data.end());
      } else if (type == "REG_DWORD") {
        value.type = reg::kTypeDword;
        const auto v = static_cast<uint32_t>(std::strtoll(data.c_str(), nullptr, 0));
        for (int b = 0; b < 4; ++b) value.data.push_back(static_cast<uint8_t>(v >> (8 * b)));
      } else if (type == "REG_BINARY") {
        value.type = reg::kTypeBinary;
        for (size_t i = 0; i + 1 < data.size(); i += 2) {
          value.data.push_back(static_cast<uint8_t>(std::strtoul(data.substr(i, 2).c_str(), nullptr, 16)));
        }
      } else {
        return Usage();
      }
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
