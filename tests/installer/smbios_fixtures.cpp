#include "smbios_fixtures.h"

#include <cstring>
#include <utility>

namespace zq::test {

// Grows and copies: g++ 12 at -O3 reports range inserts into a vector of
// known small size as out of bounds (a false positive), which -Werror would stop on.
void Append(Bytes& to, const uint8_t* from, size_t count) {
  const size_t at = to.size();
  to.resize(at + count);
  if (count) std::memcpy(to.data() + at, from, count);
}

Bytes Structure(uint8_t type, uint16_t handle, const Bytes& extra, const std::vector<std::string>& strings) {
  Bytes bytes = {type, static_cast<uint8_t>(4 + extra.size()), static_cast<uint8_t>(handle),
                 static_cast<uint8_t>(handle >> 8)};
  Append(bytes, extra.data(), extra.size());
  for (const std::string& text : strings) {
    Append(bytes, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    bytes.push_back(0);
  }
  if (strings.empty()) bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

Bytes OemStructure(uint16_t handle, uint8_t count, const std::vector<std::string>& strings) {
  return Structure(11, handle, {count}, strings);
}

std::vector<std::string> NumberedStrings(int n) {
  std::vector<std::string> strings;
  for (int i = 1; i <= n; ++i) {
    std::string text = "S";
    text += std::to_string(i);
    strings.push_back(std::move(text));
  }
  return strings;
}

Bytes Concat(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const Bytes& part : parts) Append(all, part.data(), part.size());
  return all;
}

namespace {
// A BIOS information structure (type 0, formatted length 0x18) without strings.
Bytes BiosWithoutStrings() { return Structure(0, 0x0000, Bytes(0x14, 0x11), {}); }
Bytes SystemInformation() { return Structure(1, 0x0001, Bytes(0x17, 0x01), {"Maker", "Model 15"}); }
}  // namespace

std::vector<SmbiosCase> WellFormedCases() {
  return {
      {"Count20", Concat({SystemInformation(), OemStructure(0x0B00, 20, NumberedStrings(20))}), true, 0x0B00, 20,
       NumberedStrings(20)},
      {"Count5", Concat({OemStructure(0x0B01, 5, NumberedStrings(5)), SystemInformation()}), true, 0x0B01, 5,
       NumberedStrings(5)},
      {"Count0FirstWithTwoNuls", Concat({OemStructure(0x0B02, 0, {}), SystemInformation()}), true, 0x0B02, 0, {}},
      {"NextStructureAfterTwoNuls", Concat({BiosWithoutStrings(), OemStructure(0x0B03, 2, {"first", "second"})}),
       true, 0x0B03, 2, {"first", "second"}},
      {"CountBeyondStrings", OemStructure(0x0B04, 20, NumberedStrings(3)), true, 0x0B04, 20, NumberedStrings(3)},
      {"FirstOfTwoOemStructures",
       Concat({OemStructure(0x0B05, 1, {"one"}), OemStructure(0x0B06, 1, {"other"})}), true, 0x0B05, 1, {"one"}},
  };
}

std::vector<SmbiosCase> MalformedCases() {
  Bytes truncated = Concat({SystemInformation(), OemStructure(0x0B00, 20, NumberedStrings(20))});
  truncated.resize(truncated.size() - 1);  // the type-11 structure loses its last NUL
  Bytes noTerminator = {1, 4, 0, 0, 'a', 'b', 0, 'c'};  // strings run to the end
  Bytes lengthBeyondEnd = Concat({Structure(1, 0, Bytes(3, 0), {}), OemStructure(0x0B00, 1, {"x"})});
  lengthBeyondEnd[1] = 200;
  Bytes oemCutInHeader = Concat({BiosWithoutStrings(), Bytes{11, 5, 0}});
  Bytes oemLengthBeyondEnd = {11, 9, 0, 0, 1, 0};
  return {
      {"Empty", {}, false, 0, 0, {}},
      {"NoOemStructure", Concat({BiosWithoutStrings(), SystemInformation()}), false, 0, 0, {}},
      {"TruncatedOemStructure", truncated, false, 0, 0, {}},
      {"StringAreaWithoutDoubleNul", noTerminator, false, 0, 0, {}},
      {"LengthBeyondEnd", lengthBeyondEnd, false, 0, 0, {}},
      {"HeaderCutShort", oemCutInHeader, false, 0, 0, {}},
      {"OemLengthBeyondEnd", oemLengthBeyondEnd, false, 0, 0, {}},
  };
}

}  // namespace zq::test
