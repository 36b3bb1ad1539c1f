// The SMBIOS source of TarnwickUnderTest.exe: the structure table comes from the file
// "DMI" in the folder named by ZQ_SMBIOS_DIR, as the POSIX stand-in reads it, because
// Wine has no SMBIOS data to give through WMI. Linked into that program's own objects,
// this definition takes the place of the WMI reader of the platform library.
// Without ZQ_SMBIOS_DIR there is no table: nothing of the machine running the tests
// is ever read.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/smbios_source.h"

namespace zq::platform {

bool ReadRawSmbiosTable(RawSmbiosTable* table) {
  *table = {};
  const char* folder = std::getenv("ZQ_SMBIOS_DIR");
  if (!folder || !*folder) return false;
  std::ifstream in(std::string(folder) + "/DMI", std::ios::binary);
  if (!in) return false;
  table->data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad() || table->data.size() > UINT32_MAX) {
    *table = {};
    return false;
  }
  return true;
}

}  // namespace zq::platform
