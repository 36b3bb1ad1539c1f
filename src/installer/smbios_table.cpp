#include "installer/smbios_table.h"

#include <utility>

#include "platform/smbios_source.h"

namespace zq::installer {

bool ReadSmbiosTable(SmbiosTable* table) {
  *table = {};
  platform::RawSmbiosTable raw;
  if (!platform::ReadRawSmbiosTable(&raw)) return false;
  table->majorVersion = raw.majorVersion;
  table->minorVersion = raw.minorVersion;
  table->data = std::move(raw.data);
  return true;
}

}  // namespace zq::installer
