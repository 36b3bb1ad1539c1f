// Debugger output on POSIX is standard error in UTF-8, written at once from a buffer on
// the stack: characters of every encoded length, and a text longer than the buffer cut
// at a character's boundary.
#include "platform/debug_output.h"

#include <gtest/gtest.h>

#include <string>

namespace zq::platform {
namespace {

std::string Written(const std::wstring& text) {
  ::testing::internal::CaptureStderr();
  WriteDebugOutput(text.c_str());
  return ::testing::internal::GetCapturedStderr();
}

TEST(DebugOutputTest, EncodesOneToFourByteCharacters) {
  EXPECT_EQ(Written(L"a"), "a");
  EXPECT_EQ(Written(L"\u00E9\u07FF"), "\xC3\xA9\xDF\xBF");             // two bytes, up to U+07FF
  EXPECT_EQ(Written(L"\u0800\u20AC\uFFFD"), "\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBD");  // three bytes
  EXPECT_EQ(Written(L"\U00010000\U0001F3B5"), "\xF0\x90\x80\x80\xF0\x9F\x8E\xB5");   // four bytes
  EXPECT_EQ(Written(L"x\u00E9y\U0001F3B5z\n"), "x\xC3\xA9y\xF0\x9F\x8E\xB5z\n");
  WriteDebugOutput(nullptr);  // nothing, and no crash
}

TEST(DebugOutputTest, LongTextIsCutAtACharacterBoundary) {
  // 5000 four-byte characters do not fit the 16 KiB buffer: whole characters only.
  const std::string notes = Written(std::wstring(5000, L'\U0001F3B5'));
  ASSERT_GT(notes.size(), 16000u);
  EXPECT_LE(notes.size(), 4u * 4096u);
  EXPECT_EQ(notes.size() % 4, 0u);
  EXPECT_EQ(notes.substr(notes.size() - 4), "\xF0\x9F\x8E\xB5");
  // Three-byte characters that fit are all written.
  EXPECT_EQ(Written(std::wstring(4000, L'\u20AC')).size(), 12000u);
}

}  // namespace
}  // namespace zq::platform
