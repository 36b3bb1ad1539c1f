#include "platform/guid.h"

#include <cwchar>

namespace zq::platform {
namespace {

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Reads `digits` hex digits at `pos`; false on any other character.
bool ReadHex(std::wstring_view text, size_t pos, size_t digits, uint64_t& out) {
  out = 0;
  for (size_t i = 0; i < digits; ++i) {
    const int d = HexDigit(text[pos + i]);
    if (d < 0) return false;
    out = (out << 4) | static_cast<uint64_t>(d);
  }
  return true;
}

}  // namespace

bool Guid::IsZero() const {
  if (data1 || data2 || data3) return false;
  for (uint8_t b : data4) {
    if (b) return false;
  }
  return true;
}

std::optional<Guid> ParseGuid(std::wstring_view text) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  if (text.size() != 38 || text[0] != L'{' || text[37] != L'}' || text[9] != L'-' || text[14] != L'-' ||
      text[19] != L'-' || text[24] != L'-') {
    return std::nullopt;
  }
  Guid guid{};
  uint64_t v = 0;
  if (!ReadHex(text, 1, 8, v)) return std::nullopt;
  guid.data1 = static_cast<uint32_t>(v);
  if (!ReadHex(text, 10, 4, v)) return std::nullopt;
  guid.data2 = static_cast<uint16_t>(v);
  if (!ReadHex(text, 15, 4, v)) return std::nullopt;
  guid.data3 = static_cast<uint16_t>(v);
  for (size_t i = 0; i < 2; ++i) {
    if (!ReadHex(text, 20 + 2 * i, 2, v)) return std::nullopt;
    guid.data4[i] = static_cast<uint8_t>(v);
  }
  for (size_t i = 0; i < 6; ++i) {
    if (!ReadHex(text, 25 + 2 * i, 2, v)) return std::nullopt;
    guid.data4[2 + i] = static_cast<uint8_t>(v);
  }
  return guid;
}

std::wstring GuidToText(const Guid& g) {
  wchar_t text[40];
  std::swprintf(text, 40, L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned>(g.data1),
                static_cast<unsigned>(g.data2), static_cast<unsigned>(g.data3), g.data4[0], g.data4[1], g.data4[2],
                g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
  return text;
}

}  // namespace zq::platform
