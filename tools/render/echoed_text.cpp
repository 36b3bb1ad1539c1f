#include "echoed_text.h"

#include <cstdio>

namespace zq::render {
namespace {

// The length of the UTF-8 sequence at `at` and its code point; 0 when not UTF-8.
size_t Utf8Sequence(std::string_view text, size_t at, char32_t& point) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  point = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    point = (point << 6) | (byte(at + i) & 0x3F);
  }
  // Overlong forms, surrogates and points beyond Unicode are not UTF-8.
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < kSmallest[length] || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) return 0;
  return length;
}

}  // namespace

std::string Echoed(std::string_view text) {
  std::string out;
  size_t shown = 0, at = 0;
  char escape[8];
  while (at < text.size() && shown < kEchoedTextLimit) {
    char32_t point = 0;
    const size_t length = Utf8Sequence(text, at, point);
    if (length == 0) {
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[at]));
      out += escape;
      at += 1;
    } else if (point < 0x20 || point == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(point));
      out += escape;
      at += 1;
    } else if (point >= 0x80 && point < 0xA0) {
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(point));
      out += escape;
      at += length;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
    ++shown;
  }
  if (at < text.size()) out += "... (" + std::to_string(text.size()) + " bytes in all)";
  return out;
}

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  quoted += Echoed(text);
  quoted += '"';
  return quoted;
}

}  // namespace zq::render
