// The registry stand-in's file: any text parses, and what is written reads back as
// it was. Half of the inputs are text; the other half build keys and values of any
// bytes and types through the API and check their round trip.
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "platform/registry_file.h"

namespace {

using zq::fuzz::FuzzInput;
using zq::platform::RegistryFile;
using zq::platform::RegistryKeyData;
using zq::platform::RegistryValue;

std::string Describe(const RegistryFile& file) {
  std::string out;
  for (const RegistryKeyData* key : file.Keys()) {
    out += "[" + key->path + "]" + (key->readOnly ? "r" : "") + "\n";
    for (const RegistryValue& v : key->values) {
      out += v.name + "|" + std::to_string(v.type) + "|" + std::string(v.data.begin(), v.data.end()) + "\n";
    }
  }
  return out;
}

std::string Text(FuzzInput& in) {
  const auto bytes = in.Bytes(in.Byte() % 24);
  return std::string(bytes.begin(), bytes.end());
}

// Keys and values the API can hold and a file must keep: paths without empty names or
// an outer separator, names that differ in more than case.
RegistryFile Build(FuzzInput& in) {
  RegistryFile file;
  for (int k = in.Byte() % 4; k >= 0 && !in.Empty(); --k) {
    std::string path = Text(in);
    while (!path.empty() && path.back() == '\\') path.pop_back();
    while (!path.empty() && path.front() == '\\') path.erase(path.begin());
    if (path.find("\\\\") != std::string::npos) continue;
    RegistryKeyData& key = file.CreateKey(path);
    key.readOnly = in.Flag();
    for (int v = in.Byte() % 4; v > 0 && !in.Empty(); --v) {
      RegistryValue value{Text(in), static_cast<uint32_t>(in.Flag() ? in.Byte() % 12 : in.Word()), {}};
      const auto data = in.Bytes(in.Byte() % 24);
      value.data.assign(data.begin(), data.end());
      if (RegistryValue* existing = key.Find(value.name)) {
        *existing = value;
      } else {
        key.values.push_back(value);
      }
    }
  }
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  if (in.Flag()) {
    const auto text = in.Bytes(size);
    const RegistryFile parsed = RegistryFile::Parse(std::string(text.begin(), text.end()));
    const std::string once = parsed.Serialize();
    // What the stand-in wrote once, it writes the same way after reading it back.
    if (RegistryFile::Parse(once).Serialize() != once) __builtin_trap();
    return 0;
  }
  const RegistryFile built = Build(in);
  if (Describe(RegistryFile::Parse(built.Serialize())) != Describe(built)) __builtin_trap();
  return 0;
}
