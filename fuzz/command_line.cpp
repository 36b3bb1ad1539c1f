// The host's command-line keys ("presetver:12" and the like) over any text.
#include <cstdint>
#include <string>

#include "boardlink/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte splits the input into a key and a line; both are C strings.
  const size_t keyLength = data[0] % 16 < size - 1 ? data[0] % 16 : size - 1;
  const std::string key(reinterpret_cast<const char*>(data + 1), keyLength);
  const std::string line(reinterpret_cast<const char*>(data + 1 + keyLength), size - 1 - keyLength);
  const std::string value = zq::CommandLineValue(line.c_str(), key.c_str());
  zq::CommandLineValue(line.c_str(), "presetver:");
  zq::CommandLineValue(nullptr, key.c_str());
  zq::ParseDecimal(value);
  zq::ParseDecimal(line);
  // A value never reaches beyond the line, nor holds a space.
  if (value.size() > line.size() || value.find(' ') != std::string::npos) __builtin_trap();
  return 0;
}
