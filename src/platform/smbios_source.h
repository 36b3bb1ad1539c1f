#pragma once
// The raw SMBIOS structure table of this machine: the structures one after the
// other, without an entry-point header, and the SMBIOS version.
// Windows: the WMI class "MSSMBios_RawSMBiosTables" of "ROOT\WMI".
// POSIX: the files "DMI" (structure table) and "smbios_entry_point" (for the version)
// in /sys/firmware/dmi/tables, or in the folder named by ZQ_SMBIOS_DIR.
#include <cstdint>
#include <vector>

namespace zq::platform {

struct RawSmbiosTable {
  uint8_t majorVersion = 0;
  uint8_t minorVersion = 0;
  std::vector<uint8_t> data;
};

// True when the structure table was read; on false `table` is left empty.
bool ReadRawSmbiosTable(RawSmbiosTable* table);

}  // namespace zq::platform
