#pragma once
// The OEM Strings structure (SMBIOS type 11) as a fixed record of string references.
#include <cstddef>
#include <cstdint>

#include "installer/smbios_table.h"

namespace zq::installer {

inline constexpr size_t kMaxOemStrings = 255;

struct OemStrings {
  uint8_t type;
  uint8_t length;  // formatted length of the structure
  uint16_t handle;
  uint8_t count;  // string count the structure declares
  uint8_t reserved[3];
  // strings[i] is SMBIOS string number i + 1, pointing into the table's data (valid
  // while that table lives); null at and above `count` and where the area ends early.
  const char* strings[kMaxOemStrings];
};
static_assert(offsetof(OemStrings, count) == 4 && offsetof(OemStrings, strings) == 8);
static_assert(sizeof(OemStrings) == 8 + kMaxOemStrings * sizeof(const char*));
static_assert(sizeof(void*) != 4 || sizeof(OemStrings) == 1028, "the 32-bit record is 1028 bytes");

// Fills `record` from the first type-11 structure of `table`; true when one was found.
// The record is zero-filled first, so it stays empty when none is found.
bool ReadOemStrings(const SmbiosTable& table, OemStrings* record);

}  // namespace zq::installer
