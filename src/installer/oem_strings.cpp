#include "installer/oem_strings.h"

#include <cstring>

#include "installer/smbios_structures.h"

namespace zq::installer {
namespace {
// The string count is byte 4 of the formatted area.
constexpr size_t kCountOffset = 4;
}  // namespace

bool ReadOemStrings(const SmbiosTable& table, OemStrings* record) {
  std::memset(record, 0, sizeof *record);
  const auto found = FindStructure(table);
  if (!found) return false;
  const std::span<const uint8_t> structure = *found;
  record->type = structure[0];
  record->length = structure[1];
  record->handle = static_cast<uint16_t>(structure[2] | structure[3] << 8);
  // A formatted area of 4 bytes has no count byte: byte 4 would be string text.
  record->count = record->length > kCountOffset ? structure[kCountOffset] : 0;

  // FindStructure guarantees the structure ends with two NULs, so every string below
  // is terminated inside it. An empty string is the area's final NUL: no more strings.
  const size_t areaEnd = structure.size() - 1;
  size_t position = record->length;
  for (size_t i = 0; i < record->count && position < areaEnd && structure[position] != 0; ++i) {
    const char* text = reinterpret_cast<const char*>(&structure[position]);
    record->strings[i] = text;
    position += std::strlen(text) + 1;
  }
  return true;
}

}  // namespace zq::installer
