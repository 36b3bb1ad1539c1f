#pragma once
// Text conversions that do not depend on the system: UTF-8 <-> wide and the UTF-16LE
// encoding of wide text (wchar_t is UTF-16 on Windows and UTF-32 on POSIX).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zq::platform {

std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);
// Appends the UTF-16LE code units of `wide` to `out`; returns the units written.
// Never writes more than `capacity` units.
size_t WideToUtf16(std::wstring_view wide, char16_t* out, size_t capacity);
std::u16string WideToUtf16(std::wstring_view wide);
std::wstring Utf16ToWide(std::u16string_view utf16);

}  // namespace zq::platform
