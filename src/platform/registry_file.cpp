#include "platform/registry_file.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/registry.h"

namespace zq::platform {
namespace {

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// Reads a quoted text starting at s[i] == '"'; backslash escapes \" and \\.
std::optional<std::string> ReadQuoted(const std::string& s, size_t& i) {
  if (i >= s.size() || s[i] != '"') return std::nullopt;
  std::string out;
  for (++i; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      out += s[++i];
    } else if (s[i] == '"') {
      ++i;
      return out;
    } else {
      out += s[i];
    }
  }
  return std::nullopt;
}

std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::optional<RegistryValue> ParseValueLine(const std::string& line) {
  RegistryValue value;
  size_t i = 0;
  if (line[0] == '@' && line.size() > 1 && line[1] == '=') {
    i = 1;
  } else {
    auto name = ReadQuoted(line, i);
    if (!name) return std::nullopt;
    value.name = *name;
  }
  if (i >= line.size() || line[i] != '=') return std::nullopt;
  const std::string rest = Trim(line.substr(i + 1));
  if (!rest.empty() && rest[0] == '"') {
    size_t k = 0;
    auto text = ReadQuoted(rest, k);
    if (!text) return std::nullopt;
    value.type = reg::kTypeSz;
    value.data.assign(text->begin(), text->end());
  } else if (rest.rfind("dword:", 0) == 0) {
    const unsigned long v = std::strtoul(rest.c_str() + 6, nullptr, 16);
    value.type = reg::kTypeDword;
    for (int b = 0; b < 4; ++b) value.data.push_back(static_cast<uint8_t>(v >> (8 * b)));
  } else if (rest.rfind("hex:", 0) == 0) {
    value.type = reg::kTypeBinary;
    std::stringstream bytes(rest.substr(4));
    std::string item;
    while (std::getline(bytes, item, ',')) {
      item = Trim(item);
      if (!item.empty()) value.data.push_back(static_cast<uint8_t>(std::strtoul(item.c_str(), nullptr, 16)));
    }
  } else {
    return std::nullopt;
  }
  return value;
}

}  // namespace

RegistryValue* RegistryKeyData::Find(const std::string& name) {
  for (auto& v : values) {
    if (RegistryFile::Fold(v.name) == RegistryFile::Fold(name)) return &v;
  }
  return nullptr;
}

std::string RegistryFile::Fold(const std::string& path) {
  std::string out;
  for (char c : path) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  while (!out.empty() && out.back() == '\\') out.pop_back();
  while (!out.empty() && out.front() == '\\') out.erase(out.begin());
  return out;
}

std::optional<std::string> RegistryFile::PathBelowLocalMachine(const std::string& fullPath) {
  for (const char* root : {"hkey_local_machine", "hklm"}) {
    const std::string folded = Fold(fullPath);
    const std::string prefix = std::string(root);
    if (folded == prefix) return std::string();
    if (folded.rfind(prefix + "\\", 0) == 0) {
      std::string rest = fullPath.substr(fullPath.find('\\') + 1);
      while (!rest.empty() && rest.back() == '\\') rest.pop_back();
      return rest;
    }
  }
  return std::nullopt;
}

RegistryFile RegistryFile::Parse(const std::string& text) {
  RegistryFile file;
  RegistryKeyData* current = nullptr;
  std::stringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      auto path = PathBelowLocalMachine(line.substr(1, line.size() - 2));
      current = path ? &file.CreateKey(*path) : nullptr;
    } else if (current && line.rfind("@access=", 0) == 0) {
      current->readOnly = Trim(line.substr(8)) == "read";
    } else if (current) {
      if (auto value = ParseValueLine(line)) {
        if (auto* existing = current->Find(value->name)) {
          *existing = *value;
        } else {
          current->values.push_back(*value);
        }
      }
    }
  }
  return file;
}

std::string RegistryFile::Serialize() const {
  std::ostringstream out;
  for (const auto& [folded, key] : keys_) {
    out << "[HKEY_LOCAL_MACHINE\\" << key.path << "]\n";
    if (key.readOnly) out << "@access=read\n";
    for (const auto& v : key.values) {
      out << (v.name.empty() ? std::string("@") : Quote(v.name)) << "=";
      if (v.type == reg::kTypeSz) {
        out << Quote(std::string(v.data.begin(), v.data.end()));
      } else if (v.type == reg::kTypeDword && v.data.size() == 4) {
        char hex[16];
        const uint32_t d = v.data[0] | v.data[1] << 8 | v.data[2] << 16 | static_cast<uint32_t>(v.data[3]) << 24;
        std::snprintf(hex, sizeof hex, "%08x", d);
        out << "dword:" << hex;
      } else {
        out << "hex:";
        for (size_t i = 0; i < v.data.size(); ++i) {
          char hex[4];
          std::snprintf(hex, sizeof hex, "%02x", v.data[i]);
          out << (i ? "," : "") << hex;
        }
      }
      out << "\n";
    }
    out << "\n";
  }
  return out.str();
}

RegistryFile RegistryFile::Load(const std::string& fileName) {
  std::ifstream in(fileName);
  if (!in) return RegistryFile();
  std::stringstream text;
  text << in.rdbuf();
  return Parse(text.str());
}

bool RegistryFile::Save(const std::string& fileName) const {
  const std::string temporary = fileName + ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    if (!out) return false;
    out << Serialize();
    if (!out) return false;
  }
  return std::rename(temporary.c_str(), fileName.c_str()) == 0;
}

RegistryKeyData* RegistryFile::FindKey(const std::string& path) {
  auto it = keys_.find(Fold(path));
  return it == keys_.end() ? nullptr : &it->second;
}

RegistryKeyData& RegistryFile::CreateKey(const std::string& path) {
  auto& key = keys_[Fold(path)];
  if (key.path.empty()) {
    key.path = path;
    while (!key.path.empty() && key.path.back() == '\\') key.path.pop_back();
  }
  return key;
}

bool RegistryFile::DeleteKey(const std::string& path) {
  const std::string folded = Fold(path);
  bool any = false;
  for (auto it = keys_.begin(); it != keys_.end();) {
    if (it->first == folded || it->first.rfind(folded + "\\", 0) == 0) {
      it = keys_.erase(it);
      any = true;
    } else {
      ++it;
    }
  }
  return any;
}

bool RegistryFile::HasKeyOrSubKeys(const std::string& path) const {
  const std::string folded = Fold(path);
  if (folded.empty()) return true;
  for (const auto& [k, v] : keys_) {
    if (k == folded || k.rfind(folded + "\\", 0) == 0) return true;
  }
  return false;
}

std::vector<const RegistryKeyData*> RegistryFile::Keys() const {
  std::vector<const RegistryKeyData*> out;
  for (const auto& [k, v] : keys_) out.push_back(&v);
  return out;
}

std::string RegistryFileName() {
  const char* name = std::getenv("ZQ_REGISTRY_FILE");
  return name ? name : "";
}

}  // namespace zq::platform
