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

TEST(TextTest, Utf16EncodingStopsAtCapacity) {
  char16_t out[3];
  EXPECT_EQ(WideToUtf16(L"abcd", out, 3), 3u);
  EXPECT_EQ(out[2], u'c');
}

}  // namespace
}  // namespace zq::platform
