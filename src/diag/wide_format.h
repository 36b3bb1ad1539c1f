#pragma once
// printf-style formatting of wide text where "%s" takes a wide string on every
// platform, as the log formats are written for Windows. Never allocates.
#include <cstdarg>
#include <cstddef>

namespace zq {

// Formats into `out` (capacity units, always terminated). Text that does not fit is
// cut at capacity - 1 units and `*cut` (when given) becomes true. Returns the units
// written, without the terminator.
size_t FormatWideV(wchar_t* out, size_t capacity, const wchar_t* format, va_list args, bool* cut = nullptr);
size_t FormatWide(wchar_t* out, size_t capacity, const wchar_t* format, ...);

}  // namespace zq
