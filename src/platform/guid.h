#pragma once
// A GUID as Windows lays it out (16 bytes), with its registry text form
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}". Pure C++, no system calls.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zq::platform {

struct Guid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];

  bool IsZero() const;
  friend bool operator==(const Guid&, const Guid&) = default;
};
static_assert(sizeof(Guid) == 16);

// Accepts exactly the braced text form (hex digits in either case); nullopt otherwise.
std::optional<Guid> ParseGuid(std::wstring_view text);
// Upper-case braced text form.
std::wstring GuidToText(const Guid& guid);

}  // namespace zq::platform
