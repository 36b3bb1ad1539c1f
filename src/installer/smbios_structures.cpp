#include "installer/smbios_structures.h"

#include <algorithm>

namespace zq::installer {

std::optional<std::span<const uint8_t>> StructureAt(std::span<const uint8_t> table, size_t offset) {
  if (offset >= table.size() || table.size() - offset < kStructureHeaderSize) return std::nullopt;
  const size_t formattedLength = table[offset + 1];
  if (formattedLength > table.size() - offset) return std::nullopt;
  // The string area ends at the first pair of NULs at or after the formatted area.
  for (size_t i = offset + formattedLength; i + 1 < table.size(); ++i) {
    if (table[i] == 0 && table[i + 1] == 0) return table.subspan(offset, i + 2 - offset);
  }
  return std::nullopt;
}

std::optional<std::span<const uint8_t>> FindStructure(const SmbiosTable& table) {
  const std::span<const uint8_t> bytes = table.Bytes();
  size_t consumed = 0;
  while (consumed < bytes.size()) {
    const auto structure = StructureAt(bytes, consumed);
    if (!structure) return std::nullopt;
    // A type-11 structure whose L is below 4 has no count byte and so no strings; its
    // record still takes type, length and handle from the header, which lies inside
    // the table (StructureAt checked).
    if ((*structure)[0] == kOemStringsType) {
      return bytes.subspan(consumed, std::max(structure->size(), kStructureHeaderSize));
    }
    consumed += structure->size();
  }
  return std::nullopt;
}

}  // namespace zq::installer
