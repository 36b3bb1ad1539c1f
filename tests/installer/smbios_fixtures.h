#pragma once
// Small SMBIOS structure tables built in the tests, and the cases they make.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace zq::test {

using Bytes = std::vector<uint8_t>;

// One structure: header (type, formatted length, handle), `extra` formatted bytes,
// then the strings and the closing NUL (two NULs when there are none).
Bytes Structure(uint8_t type, uint16_t handle, const Bytes& extra, const std::vector<std::string>& strings);
// An OEM Strings structure (type 11, formatted length 5) declaring `count` strings.
Bytes OemStructure(uint16_t handle, uint8_t count, const std::vector<std::string>& strings);
// "S1", "S2", ... "Sn".
std::vector<std::string> NumberedStrings(int n);
Bytes Concat(const std::vector<Bytes>& parts);
// Appends count bytes (a null `from` only with count 0).
void Append(Bytes& to, const uint8_t* from, size_t count);

struct SmbiosCase {
  std::string name;
  Bytes table;
  bool found;
  uint16_t handle = 0;  // of the type-11 structure found
  uint8_t count = 0;
  std::vector<std::string> strings;  // the strings the reader must return, in order
};

// Test names and failure messages show the case's name, not a dump of its bytes.
inline void PrintTo(const SmbiosCase& c, std::ostream* os) { *os << c.name; }

// Well-formed tables, each with its expected OEM strings.
std::vector<SmbiosCase> WellFormedCases();
// Malformed tables that must end the walk without a result.
std::vector<SmbiosCase> MalformedCases();

}  // namespace zq::test
