#include "diag/wide_format.h"

#include <cwchar>

namespace zq {
namespace {

constexpr size_t kMaxFormat = 1024;

// Rewrites every "%s" and "%c" without a length modifier to "%ls" / "%lc", which mean
// a wide argument in both ISO C and the Windows runtime. Returns false when the
// format does not fit the buffer.
bool PortableFormat(const wchar_t* format, wchar_t* out, size_t capacity) {
  size_t o = 0;
  auto put = [&](wchar_t c) {
    if (o + 1 >= capacity) return false;
    out[o++] = c;
    return true;
  };
  for (const wchar_t* p = format; *p; ++p) {
    if (!put(*p)) return false;
    if (*p != L'%') continue;
    ++p;
    // "%%" prints one '%'; so does a lone '%' that ends the format, which the C library
    // would refuse (the whole line then counted as cut).
    if (*p == L'%' || *p == L'\0') {
      if (!put(L'%')) return false;
      if (!*p) break;
      continue;
    }
    bool hasLength = false;
    while (*p && std::wcschr(L"-+ #0123456789.*hlLqjzt", *p)) {
      if (std::wcschr(L"hlLqjzt", *p)) hasLength = true;
      if (!put(*p)) return false;
      ++p;
    }
    if (!*p) break;
    if ((*p == L's' || *p == L'c') && !hasLength && !put(L'l')) return false;
    if (!put(*p)) return false;
  }
  out[o] = L'\0';
  return true;
}

}  // namespace

size_t FormatWideV(wchar_t* out, size_t capacity, const wchar_t* format, va_list args, bool* cut) {
  if (cut) *cut = false;
  if (!out || capacity == 0) return 0;
  out[0] = L'\0';
  if (!format) return 0;
  wchar_t portable[kMaxFormat];
  if (!PortableFormat(format, portable, kMaxFormat)) return 0;
  // vswprintf fails (-1) when the text is longer than the buffer; the part that fit
  // is kept and terminated.
  const int written = std::vswprintf(out, capacity, portable, args);
  out[capacity - 1] = L'\0';
  if (written >= 0) return static_cast<size_t>(written);
  if (cut) *cut = true;
  return std::wcslen(out);
}

size_t FormatWide(wchar_t* out, size_t capacity, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  const size_t n = FormatWideV(out, capacity, format, args);
  va_end(args);
  return n;
}

}  // namespace zq
