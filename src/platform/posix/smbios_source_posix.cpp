#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/smbios_source.h"

namespace zq::platform {
namespace {

std::string TablesFolder() {
  const char* dir = std::getenv("ZQ_SMBIOS_DIR");
  return dir && *dir ? dir : "/sys/firmware/dmi/tables";
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The version sits at bytes 6/7 of a 2.x entry point ("_SM_") and at bytes 7/8 of a
// 3.x one ("_SM3_"). An unreadable or unknown entry point leaves version 0.0: the
// version is informational and the structure table is usable without it.
void ReadVersion(const std::string& path, RawSmbiosTable* table) {
  std::vector<uint8_t> entry;
  if (!ReadWholeFile(path, &entry)) return;
  const std::string anchor(entry.begin(), entry.begin() + std::min<size_t>(entry.size(), 5));
  if (anchor == "_SM3_" && entry.size() >= 9) {
    table->majorVersion = entry[7];
    table->minorVersion = entry[8];
  } else if (anchor.starts_with("_SM_") && entry.size() >= 8) {
    table->majorVersion = entry[6];
    table->minorVersion = entry[7];
  }
}

}  // namespace

bool ReadRawSmbiosTable(RawSmbiosTable* table) {
  *table = {};
  const std::string folder = TablesFolder();
  if (!ReadWholeFile(folder + "/DMI", &table->data) || table->data.size() > UINT32_MAX) {
    *table = {};
    return false;
  }
  ReadVersion(folder + "/smbios_entry_point", table);
  return true;
}

}  // namespace zq::platform
