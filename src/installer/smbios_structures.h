#pragma once
// Walking the SMBIOS structure table. A structure is a 4-byte header (type, formatted
// length L, handle), the rest of its formatted area up to L, then NUL-terminated
// strings closed by one more NUL (two NULs when it has no strings).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "installer/smbios_table.h"

namespace zq::installer {

inline constexpr uint8_t kOemStringsType = 11;
inline constexpr size_t kStructureHeaderSize = 4;

// The whole structure (formatted area, strings and the final NUL) starting at
// `offset`, or nothing when it does not lie entirely inside `table`: a header cut
// short, a formatted length below 4 or beyond the end, or no closing double NUL.
std::optional<std::span<const uint8_t>> StructureAt(std::span<const uint8_t> table, size_t offset);

// The first OEM Strings structure (type 11) of the table, or nothing. The walk ends
// at the end of the table or at the first structure that does not fit in it.
std::optional<std::span<const uint8_t>> FindStructure(const SmbiosTable& table);

}  // namespace zq::installer
