#include "platform/registry_file.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/registry.h"
#include "platform/text.h"

namespace zq::platform {
namespace {

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// The cast makes bytes from 0x80 up large instead of negative where char is signed, so UTF-8 text
// is not taken for control characters.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two hex digits at s[i], or -1.
int HexByte(const std::string& s, size_t i) {
  // Both digits must lie within the string; a cut-off escape at the end yields -1.
  if (i + 1 >= s.size()) return -1;
  const int high = HexDigit(s[i]), low = HexDigit(s[i + 1]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

std::string Hex2(unsigned value) {
  // Two digits and the terminator fit, since the mask limits the value to 0xff.
  char hex[4];
  std::snprintf(hex, sizeof hex, "%02x", value & 0xffu);
  return hex;
}

// Key paths: a backslash separates keys, so escapes use '%'. A '%' not followed by
// two hex digits reads as itself, as files written before these escapes hold it.
std::string EscapeKeyPath(const std::string& path) {
  std::string out;
  for (char c : path) {
    // The '%' must be escaped too, or a key that really holds "%41" would come back as "A". It is
    // written as "%2541", which reads back as "%41".
    if (IsControl(c) || c == '%') {
      out += '%';
      out += Hex2(static_cast<unsigned char>(c));
    } else {
      out += c;
    }
  }
  return out;
}

std::string UnescapeKeyPath(const std::string& path) {
  std::string out;
  for (size_t i = 0; i < path.size(); ++i) {
    const int byte = path[i] == '%' ? HexByte(path, i + 1) : -1;
    if (byte >= 0) {
      out += static_cast<char>(byte);
      // Skips the two digits; the loop's own step passes the '%'.
      i += 2;
    } else {
      out += path[i];
    }
  }
  return out;
}

// Reads a quoted text starting at s[i] == '"': \n, \r and \xXX stand for those bytes,
// a backslash before any other character for that character.
std::optional<std::string> ReadQuoted(const std::string& s, size_t& i) {
  // On success i ends just past the closing quote, so the caller can check what follows. A missing
  // opening or closing quote gives nullopt.
  if (i >= s.size() || s[i] != '"') return std::nullopt;
  std::string out;
  for (++i; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      const char e = s[++i];
      // An \x without two hex digits falls through to the plain case and yields the letter x.
      const int byte = e == 'x' ? HexByte(s, i + 1) : -1;
      if (byte >= 0) {
        out += static_cast<char>(byte);
        i += 2;
      } else {
        out += e == 'n' ? '\n' : e == 'r' ? '\r' : e;
      }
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
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (IsControl(c)) {
      // Control bytes would upset the line-based format; a NUL, for example, becomes \x00 and is
      // read back by ReadQuoted.
      out += "\\x";
      out += Hex2(static_cast<unsigned char>(c));
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Text(const std::vector<uint8_t>& data) { return std::string(data.begin(), data.end()); }

uint64_t LittleEndian(const std::vector<uint8_t>& data) {
  uint64_t v = 0;
  // Starts at the last, most significant byte: 01 02 00 00 gives 0x0201, which is 513.
  for (size_t b = data.size(); b-- > 0;) v = v << 8 | data[b];
  return v;
}

void AppendLittleEndian(std::vector<uint8_t>& data, uint64_t v, int bytes) {
  // The reverse of LittleEndian: 0x1234 in 4 bytes is stored as 34 12 00 00.
  for (int b = 0; b < bytes; ++b) data.push_back(static_cast<uint8_t>(v >> (8 * b)));
}

// "dword:" and "qword:" take up to 8 and 16 hex digits and nothing else.
std::optional<uint64_t> ReadHexNumber(const std::string& digits, size_t maxDigits) {
  // The digit limit also keeps the shift below from losing bits, as 16 digits fill the 64 bits
  // exactly.
  if (digits.empty() || digits.size() > maxDigits) return std::nullopt;
  uint64_t v = 0;
  for (char c : digits) {
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    v = v << 4 | static_cast<uint64_t>(d);
  }
  return v;
}

bool ReadHexBytes(const std::string& list, std::vector<uint8_t>& out) {
  std::stringstream bytes(list);
  std::string item;
  while (std::getline(bytes, item, ',')) {
    item = Trim(item);
    // Empty items are skipped, so "01,,02," gives two bytes.
    if (item.empty()) continue;
    const auto byte = ReadHexNumber(item, 2);
    if (!byte) return false;
    out.push_back(static_cast<uint8_t>(*byte));
  }
  return true;
}

// multi:"a","b" -> a NUL b. An empty list is an empty value.
bool ReadQuotedList(const std::string& list, std::vector<uint8_t>& out) {
  size_t i = 0;
  bool first = true;
  while (i < list.size()) {
    // After the first item a comma must follow directly, and then another quoted text, so a
    // trailing comma makes the list invalid.
    if (!first) {
      if (list[i] != ',') return false;
      ++i;
    }
    while (i < list.size() && list[i] == ' ') ++i;
    const auto item = ReadQuoted(list, i);
    if (!item) return false;
    // The NUL goes between items and not after the last one; WideTextOf supplies the final
    // terminators.
    if (!first) out.push_back(0);
    out.insert(out.end(), item->begin(), item->end());
    first = false;
  }
  return true;
}

// Takes one trimmed line that must not be empty, since line[0] is read at once. Anything malformed
// gives nullopt, and Parse then skips the line.
std::optional<RegistryValue> ParseValueLine(const std::string& line) {
  RegistryValue value;
  size_t i = 0;
  // An unquoted @ names the key's default value, whose name stays empty; i is left on the '=' just
  // as ReadQuoted leaves it for a quoted name.
  if (line[0] == '@' && line.size() > 1 && line[1] == '=') {
    i = 1;
  } else {
    auto name = ReadQuoted(line, i);
    if (!name) return std::nullopt;
    value.name = *name;
  }
  if (i >= line.size() || line[i] != '=') return std::nullopt;
  const std::string rest = Trim(line.substr(i + 1));
  const auto after = [&rest](const char* prefix) { return rest.substr(std::strlen(prefix)); };
  bool ok = true;
  if (!rest.empty() && rest[0] == '"') {
    size_t k = 0;
    auto text = ReadQuoted(rest, k);
    if (!text) return std::nullopt;
    value.type = reg::kTypeSz;
    value.data.assign(text->begin(), text->end());
  } else if (rest.rfind("expand:", 0) == 0) {
    size_t k = 7;
    auto text = ReadQuoted(rest, k);
    if (!text) return std::nullopt;
    value.type = reg::kTypeExpandSz;
    value.data.assign(text->begin(), text->end());
  } else if (rest.rfind("multi:", 0) == 0) {
    value.type = reg::kTypeMultiSz;
    ok = ReadQuotedList(after("multi:"), value.data);
  } else if (rest.rfind("dword:", 0) == 0) {
    const auto v = ReadHexNumber(after("dword:"), 8);
    if (!v) return std::nullopt;
    value.type = reg::kTypeDword;
    AppendLittleEndian(value.data, *v, 4);
  } else if (rest.rfind("qword:", 0) == 0) {
    const auto v = ReadHexNumber(after("qword:"), 16);
    if (!v) return std::nullopt;
    value.type = reg::kTypeQword;
    AppendLittleEndian(value.data, *v, 8);
  } else if (rest.rfind("hex:", 0) == 0) {
    value.type = reg::kTypeBinary;
    ok = ReadHexBytes(after("hex:"), value.data);
  } else if (rest.rfind("hex(", 0) == 0 && rest.find("):") != std::string::npos) {
    const size_t close = rest.find("):");
    // The type inside the parentheses is hexadecimal: "hex(b):" means type 11, a qword given as
    // raw bytes.
    const auto type = ReadHexNumber(rest.substr(4, close - 4), 8);
    if (!type) return std::nullopt;
    value.type = static_cast<uint32_t>(*type);
    ok = ReadHexBytes(rest.substr(close + 2), value.data);
  } else {
    return std::nullopt;
  }
  if (!ok) return std::nullopt;
  return value;
}

std::string HexList(const std::vector<uint8_t>& data) {
  std::string out;
  for (size_t i = 0; i < data.size(); ++i) {
    if (i) out += ',';
    out += Hex2(data[i]);
  }
  return out;
}

// Picks the form that ParseValueLine turns back into the same type and bytes.
std::string SerializeData(const RegistryValue& v) {
  switch (v.type) {
    case reg::kTypeSz: return Quote(Text(v.data));
    case reg::kTypeExpandSz: return "expand:" + Quote(Text(v.data));
    case reg::kTypeMultiSz: {
      if (v.data.empty()) return "multi:";
      std::string out = "multi:", item;
      // getline reports no empty item after a final separator, so one more NUL is added: the bytes
      // "a" NUL then give "a" and "", while "a" NUL "b" still gives two items.
      std::stringstream items(Text(v.data) + '\0');
      for (bool first = true; std::getline(items, item, '\0'); first = false) {
        if (!first) out += ',';
        out += Quote(item);
      }
      return out;
    }
    case reg::kTypeBinary: return "hex:" + HexList(v.data);
    default: break;
  }
  char number[32];
  // The short form holds exactly 4 bytes. A dword of 3 bytes is written as hex(4): with its bytes,
  // so that its length survives.
  if (v.type == reg::kTypeDword && v.data.size() == 4) {
    std::snprintf(number, sizeof number, "dword:%08llx", static_cast<unsigned long long>(LittleEndian(v.data)));
    return number;
  }
  if (v.type == reg::kTypeQword && v.data.size() == 8) {
    std::snprintf(number, sizeof number, "qword:%016llx", static_cast<unsigned long long>(LittleEndian(v.data)));
    return number;
  }
  // Any other type, or a number of the wrong size: the type's number and the raw bytes.
  std::snprintf(number, sizeof number, "hex(%x):", v.type);
  return number + HexList(v.data);
}

}  // namespace

// Names are compared folded, so case does not matter. The pointer leads into the values vector and
// is invalid once a value is added.
RegistryValue* RegistryKeyData::Find(const std::string& name) {
  for (auto& v : values) {
    if (RegistryFile::Fold(v.name) == RegistryFile::Fold(name)) return &v;
  }
  return nullptr;
}

// Gives the form used for every comparison and as the map key: "\Software\X\" becomes
// "software\x".
std::string RegistryFile::Fold(const std::string& path) {
  std::string out;
  for (char c : path) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  while (!out.empty() && out.back() == '\\') out.pop_back();
  while (!out.empty() && out.front() == '\\') out.erase(out.begin());
  return out;
}

// "HKLM\Software\X\" gives "Software\X" in its own spelling and the bare root gives an empty path,
// while any other root gives nullopt.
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
  // Points into the store at the key whose values are being read; null before the first header and
  // below a header of another root, whose lines are thus skipped.
  RegistryKeyData* current = nullptr;
  std::stringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    line = Trim(line);
    // Comments are not kept in the store, so a later Save drops them from the file.
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      // Escapes are undone only after the brackets are cut off, so the header's limits are found
      // in the raw line.
      auto path = PathBelowLocalMachine(UnescapeKeyPath(line.substr(1, line.size() - 2)));
      current = path ? &file.CreateKey(*path) : nullptr;
    } else if (current && line.rfind("@access=", 0) == 0) {
      // Only the exact word "read" protects the key; any other word clears the mark.
      current->readOnly = Trim(line.substr(8)) == "read";
    } else if (current) {
      if (auto value = ParseValueLine(line)) {
        // When a name occurs twice in a key, the later line wins but keeps the earlier position.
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
    out << "[HKEY_LOCAL_MACHINE\\" << EscapeKeyPath(key.path) << "]\n";
    if (key.readOnly) out << "@access=read\n";
    for (const auto& v : key.values) {
      // The default value is written as a bare @, matching the case ParseValueLine tests first.
      out << (v.name.empty() ? std::string("@") : Quote(v.name)) << "=" << SerializeData(v) << "\n";
    }
    out << "\n";
  }
  return out.str();
}

RegistryFile RegistryFile::Load(const std::string& fileName, std::string* error) {
  auto refuse = [&](const std::string& why) {
    if (error) *error = "registry file " + fileName + " " + why + "; it is read as an empty registry";
    return RegistryFile();
  };
  std::error_code failed;
  const auto status = std::filesystem::status(fileName, failed);
  if (status.type() == std::filesystem::file_type::not_found) return RegistryFile();
  // A device (/dev/zero), FIFO or folder would be read until memory runs out or forever.
  if (status.type() != std::filesystem::file_type::regular) return refuse("is not a regular file");
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return RegistryFile();
  // One byte beyond the limit tells an oversize file, even one that grew (or was
  // swapped) after the check above.
  std::string text;
  char chunk[65536];
  while (text.size() <= kMaxFileBytes && in.read(chunk, sizeof chunk).gcount() > 0) {
    text.append(chunk, static_cast<size_t>(in.gcount()));
  }
  if (text.size() > kMaxFileBytes) {
    return refuse("is larger than the " + std::to_string(kMaxFileBytes / (1024 * 1024)) + " MiB a registry file may hold");
  }
  return Parse(text);
}

bool RegistryFile::Save(const std::string& fileName) const {
#if defined(_WIN32)
  // Windows keeps its registry itself; the file form is written by the POSIX stand-in
  // and zqreg only.
  (void)fileName;
  return false;
#else
  // A name of its own beside the file, made exclusively (mkstemp), never a name known
  // beforehand that another user could plant a link at; the file keeps its mode.
  const std::string folder = std::filesystem::path(fileName).parent_path().string();
  std::string pattern = (folder.empty() ? std::string(".") : folder) + "/.zqreg-XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return false;
  struct stat old {};
  const mode_t mask = umask(0);
  umask(mask);
  const mode_t mode = stat(fileName.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~mask);
  const std::string text = Serialize();
  bool written = fchmod(fd, mode) == 0;
  for (size_t done = 0; written && done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    written = n > 0;
    done += written ? static_cast<size_t>(n) : 0;
  }
  written = close(fd) == 0 && written;
  if (!written || std::rename(pattern.c_str(), fileName.c_str()) != 0) {
    std::remove(pattern.c_str());
    return false;
  }
  return true;
#endif
}

RegistryKeyData* RegistryFile::FindKey(const std::string& path) {
  auto it = keys_.find(Fold(path));
  return it == keys_.end() ? nullptr : &it->second;
}

// Returns the existing key or adds one. Parent keys are not added; HasKeyOrSubKeys finds them
// through their subkeys.
RegistryKeyData& RegistryFile::CreateKey(const std::string& path) {
  auto& key = keys_[Fold(path)];
  // An empty path marks a fresh entry. An existing key keeps its first spelling, so creating
  // "SOFTWARE\x" after "Software\X" changes nothing.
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
    // Subkeys go with the key. The added backslash spares siblings: deleting "software\x" leaves
    // "software\xy" alone.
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
  // The root exists even in an empty store.
  if (folded.empty()) return true;
  for (const auto& [k, v] : keys_) {
    // With only "software\a\b" stored, "software\a" counts as existing too.
    if (k == folded || k.rfind(folded + "\\", 0) == 0) return true;
  }
  return false;
}

// The pointers lead into this store, so they must not be used after it is destroyed or their key
// is deleted.
std::vector<const RegistryKeyData*> RegistryFile::Keys() const {
  std::vector<const RegistryKeyData*> out;
  for (const auto& [k, v] : keys_) out.push_back(&v);
  return out;
}

bool IsTextType(uint32_t type) {
  return type == reg::kTypeSz || type == reg::kTypeExpandSz || type == reg::kTypeMultiSz;
}

std::wstring WideTextOf(const RegistryValue& value) {
  std::wstring wide = Utf8ToWide(Text(value.data));
  wide.push_back(L'\0');
  // A list ends with two terminators: "a" NUL "b" becomes 5 characters. An empty list gets just
  // the one added above.
  if (value.type == reg::kTypeMultiSz && !value.data.empty()) wide.push_back(L'\0');
  return wide;
}

// Drops however many terminators the caller counted in, but keeps the NULs between list items: a,
// 0, b, 0, 0 is stored as "a" NUL "b".
void SetWideText(RegistryValue& value, std::wstring_view wide) {
  while (!wide.empty() && wide.back() == L'\0') wide.remove_suffix(1);
  const std::string utf8 = WideToUtf8(wide);
  value.data.assign(utf8.begin(), utf8.end());
}

std::string RegistryFileName() {
  const char* name = std::getenv("ZQ_REGISTRY_FILE");
  // An unset variable gives an empty name, which creating a key and setting a value both answer
  // with access denied.
  return name ? name : "";
}

}  // namespace zq::platform
