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

// The structure starting at `offset` as the walk steps over it: from its first byte to
// the first pair of NULs at or after its formatted length L, that pair included; or
// nothing when it runs over the end of `table` (a header cut short, L beyond the end,
// no pair of NULs). L below 4 is taken as it stands, as the walk takes it: the search
// for the pair then starts inside the header, and the extent can be shorter than the
// header.
std::optional<std::span<const uint8_t>> StructureAt(std::span<const uint8_t> table, size_t offset);

// The first OEM Strings structure (type 11) of the table, or nothing; it always spans
// at least its 4 header bytes. The walk ends at the end of the table or at the first
// structure that runs over it.
std::optional<std::span<const uint8_t>> FindStructure(const SmbiosTable& table);

}  // namespace zq::installer
