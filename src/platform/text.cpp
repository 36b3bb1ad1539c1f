#include "platform/text.h"

namespace zq::platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The smallest code point each sequence length may carry: a longer form of a smaller
// one (an "overlong" form, such as C0 80 for NUL or C0 AF for '/') is malformed, or a
// NUL or a separator could pass every check made on the wide text.
constexpr char32_t kSmallestOfLength[] = {0, 0, 0x80, 0x800, 0x10000};

// Decodes one code point from UTF-8; malformed input (a bad lead or continuation byte,
// a cut sequence, an overlong form, a surrogate or a value above U+10FFFF) yields
// U+FFFD and advances one byte.
char32_t DecodeUtf8(std::string_view s, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || i + length > s.size()) {
    ++i;
    return kReplacement;
  }
  char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  if (cp < kSmallestOfLength[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += length;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void AppendWide(std::wstring& out, char32_t cp) {
  if constexpr (sizeof(wchar_t) == 2) {
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (cp >> 10));
      out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
      return;
    }
  }
  out += static_cast<wchar_t>(cp);
}

// Reads one code point from wide text (UTF-16 with surrogates on Windows).
char32_t DecodeWide(std::wstring_view s, size_t& i) {
  char32_t cp = static_cast<char32_t>(s[i++]);
  if constexpr (sizeof(wchar_t) == 2) {
    if (cp >= 0xD800 && cp < 0xDC00 && i < s.size()) {
      const char32_t low = static_cast<char32_t>(s[i]);
      if (low >= 0xDC00 && low < 0xE000) {
        ++i;
        return 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      }
    }
  }
  return cp;
}

}  // namespace

std::wstring Utf8ToWide(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) AppendWide(out, DecodeUtf8(utf8, i));
  return out;
}

std::string WideToUtf8(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size();) AppendUtf8(out, DecodeWide(wide, i));
  return out;
}

size_t WideToUtf16(std::wstring_view wide, char16_t* out, size_t capacity) {
  size_t written = 0;
  for (size_t i = 0; i < wide.size();) {
    const char32_t cp = DecodeWide(wide, i);
    if (cp >= 0x10000) {
      if (written + 2 > capacity) break;
      out[written++] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out[written++] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      if (written + 1 > capacity) break;
      out[written++] = static_cast<char16_t>(cp);
    }
  }
  return written;
}

std::u16string WideToUtf16(std::wstring_view wide) {
  std::u16string out(wide.size() * 2, u'\0');
  out.resize(WideToUtf16(wide, out.data(), out.size()));
  return out;
}

std::wstring Utf16ToWide(std::u16string_view utf16) {
  std::wstring out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    }
    AppendWide(out, cp);
  }
  return out;
}

}  // namespace zq::platform
