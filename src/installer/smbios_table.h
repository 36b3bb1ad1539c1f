#pragma once
// The raw SMBIOS structure table as the firmware publishes it.
#include <cstdint>
#include <span>
#include <vector>

namespace zq::installer {

struct SmbiosTable {
  uint8_t majorVersion = 0;  // kept as read, not used further
  uint8_t minorVersion = 0;
  std::vector<uint8_t> data;  // structure after structure, no entry-point header

  uint32_t Size() const { return static_cast<uint32_t>(data.size()); }
  std::span<const uint8_t> Bytes() const { return data; }
};

// Fills `table` from the system; true when the structure table was read.
// On false the table is empty.
bool ReadSmbiosTable(SmbiosTable* table);

}  // namespace zq::installer
