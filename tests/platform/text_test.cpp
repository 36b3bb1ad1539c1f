#include "platform/text.h"

#include <gtest/gtest.h>

namespace zq::platform {
namespace {

TEST(TextTest, Utf8WideAndUtf16RoundTrips) {
  const std::string utf8 = "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x8E\xB5";  // "Grüß € 🎵"
  const std::wstring wide = Utf8ToWide(utf8);
  EXPECT_EQ(WideToUtf8(wide), utf8);
  const std::u16string utf16 = WideToUtf16(wide);
  EXPECT_EQ(utf16.size(), 9u) << "the note is a surrogate pair";
  EXPECT_EQ(utf16[7], 0xD83C);
  EXPECT_EQ(Utf16ToWide(utf16), wide);
}

TEST(TextTest, MalformedUtf8BecomesReplacementCharacters) {
  EXPECT_EQ(Utf8ToWide("a\xC3"), L"a\xFFFD");
  EXPECT_EQ(Utf8ToWide("\xFF" "b"), L"\xFFFD" L"b");
}

// An overlong form must not smuggle a NUL or a separator past checks made on the wide
// text; each malformed byte becomes one replacement character.
TEST(TextTest, OverlongFormsAndSurrogatesAreMalformed) {
  const struct {
    const char* utf8;
    std::wstring wide;
  } cases[] = {
      {"AB\xC0\x80x", L"AB\xFFFD\xFFFDx"},           // NUL in two bytes
      {"a\xC0\xAF", L"a\xFFFD\xFFFD"},               // '/' in two bytes
      {"\xE0\x80\xAF", L"\xFFFD\xFFFD\xFFFD"},       // '/' in three bytes
      {"\xF0\x80\x80\xAF", L"\xFFFD\xFFFD\xFFFD\xFFFD"},  // '/' in four bytes
      {"\xED\xA0\x80", L"\xFFFD\xFFFD\xFFFD"},       // a lone surrogate
      {"\xF4\x90\x80\x80", L"\xFFFD\xFFFD\xFFFD\xFFFD"},  // above U+10FFFF
      {"\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80", Utf16ToWide(u"\u0080\u0800\U00010000")},  // smallest of each length
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.utf8;
}

TEST(TextTest, Utf16EncodingStopsAtCapacity) {
  char16_t out[3];
  EXPECT_EQ(WideToUtf16(L"abcd", out, 3), 3u);
  EXPECT_EQ(out[2], u'c');
}

}  // namespace
}  // namespace zq::platform
