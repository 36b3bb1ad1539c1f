// The SMBIOS structure walk and the OEM Strings reader over any table the firmware
// (or a tampered file) may hold.
#include <cstdint>
#include <cstring>

#include "installer/oem_strings.h"
#include "installer/smbios_structures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zq::installer::SmbiosTable table;
  table.data.assign(data, data + size);  // its own block, so ASan sees reads past its end
  zq::installer::OemStrings record;
  if (zq::installer::ReadOemStrings(table, &record)) {
    // Every string the record points at must lie inside the table and end there.
    for (size_t i = 0; i < record.count && i < zq::installer::kMaxOemStrings; ++i) {
      const char* s = record.strings[i];
      if (!s) continue;
      const auto* p = reinterpret_cast<const uint8_t*>(s);
      if (p < table.data.data() || p >= table.data.data() + table.data.size()) __builtin_trap();
      if (!std::memchr(p, 0, table.data.data() + table.data.size() - p)) __builtin_trap();
    }
  }
  for (size_t offset = 0; offset < size && offset < 64; ++offset) zq::installer::StructureAt(table.Bytes(), offset);
  return 0;
}
