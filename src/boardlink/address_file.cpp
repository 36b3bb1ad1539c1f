#include "boardlink/address_file.h"

#include <cstdio>

namespace zq {

std::string AddressFileLine(uint32_t address, int32_t value) {
  char line[32];
  std::snprintf(line, sizeof line, "%X %X\n", static_cast<unsigned>(address), static_cast<unsigned>(value));
  return line;
}

bool WriteAddressFile(const char* path, const RegisterShadow& shadow) {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  for (const auto& [address, value] : shadow) {
    const std::string line = AddressFileLine(address, value);
    std::fwrite(line.data(), 1, line.size(), file);
    std::fflush(file);
  }
  std::fclose(file);
  return true;
}

}  // namespace zq
