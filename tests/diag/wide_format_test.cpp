// The wide formatter the trace lines go through: "%%", a '%' that ends the format, and
// formats and texts longer than the buffers.
#include "diag/wide_format.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

namespace zq {
namespace {

struct Formatted {
  std::wstring text;
  size_t length;
  bool cut;
};

Formatted Format(size_t capacity, const wchar_t* format, ...) {
  std::wstring buffer(capacity, L'#');
  va_list args;
  va_start(args, format);
  bool cut = true;
  const size_t length = FormatWideV(buffer.data(), capacity, format, args, &cut);
  va_end(args);
  return {buffer.c_str(), length, cut};
}

TEST(WideFormatTest, PercentSignsPrintAsTheyShould) {
  struct Case {
    const wchar_t* format;
    const wchar_t* text;
  };
  for (const Case& c : {Case{L"50%% of %s", L"50% of x"}, Case{L"%%%s%%", L"%x%"}, Case{L"load 100%", L"load 100%"},
                        Case{L"%", L"%"}, Case{L"%s %", L"x %"}}) {
    const Formatted f = Format(64, c.format, L"x");
    EXPECT_EQ(f.text, c.text) << c.format;
    EXPECT_EQ(f.length, f.text.size()) << c.format;
    EXPECT_FALSE(f.cut) << c.format;
  }
}

TEST(WideFormatTest, TooLongTextIsCutAndTooLongFormatGivesNothing) {
  const Formatted cut = Format(8, L"%s", L"abcdefghij");
  EXPECT_EQ(cut.text, L"abcdefg");
  EXPECT_TRUE(cut.cut);
  // The rewritten format has room for 1023 units; a longer one is not used at all
  // (the buffer stays terminated and empty).
  const std::wstring fits(1023, L'a'), tooLong(1024, L'a');
  EXPECT_EQ(Format(2048, fits.c_str()).length, 1023u);
  const Formatted none = Format(2048, tooLong.c_str());
  EXPECT_EQ(none.length, 0u);
  EXPECT_EQ(none.text, L"");
  EXPECT_FALSE(none.cut);
}

}  // namespace
}  // namespace zq
