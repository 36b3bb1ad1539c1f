// The POSIX side starts programs with the words a Windows program would see for the
// same command line: the table covers the program name's two forms and the C
// runtime's backslash-and-quote rules.
#include "platform/posix/windows_command_line.h"

#include <gtest/gtest.h>

namespace zq::platform {
namespace {

struct SplitCase {
  const wchar_t* line;
  std::vector<std::wstring> words;
};

TEST(WindowsCommandLineTest, SplitsAsTheCRuntimeDoes) {
  const SplitCase cases[] = {
      {L"", {L""}},
      {L"tool", {L"tool"}},
      {L"tool a\tb  c ", {L"tool", L"a", L"b", L"c"}},
      // An unquoted program name keeps its backslashes and ends at the first blank.
      {L"C:\\Tools\\VXCfg64.exe /s", {L"C:\\Tools\\VXCfg64.exe", L"/s"}},
      // A quoted one ends at the next quote, blanks and backslashes included.
      {L"\"C:\\Program Files\\VX\\\" /s", {L"C:\\Program Files\\VX\\", L"/s"}},
      {L"\"C:\\Program Files\\VX.exe", {L"C:\\Program Files\\VX.exe"}},
      // Backslashes are literal unless a quote follows them: 2n then a quote give n and
      // toggle quoting, 2n+1 give n and a literal quote.
      {L"p a\\b a\\\\b a\\", {L"p", L"a\\b", L"a\\\\b", L"a\\"}},
      {L"p a\\\\\"b c\"", {L"p", L"a\\b c"}},
      {L"p a\\\\\\\\\"b c\"", {L"p", L"a\\\\b c"}},
      {L"p a\\\"b", {L"p", L"a\"b"}},
      {L"p a\\\\\\\"b c", {L"p", L"a\\\"b", L"c"}},
      {L"p \"a\\\\\" b", {L"p", L"a\\", L"b"}},
      // Escaped quotes, an empty argument and an unclosed quote.
      {L"p \\\"quoted\\\"", {L"p", L"\"quoted\""}},
      {L"p \"\" x", {L"p", L"", L"x"}},
      {L"p \"a b", {L"p", L"a b"}},
      {L"p \"a b\"c d", {L"p", L"a bc", L"d"}},
  };
  for (const SplitCase& c : cases) EXPECT_EQ(SplitWindowsCommandLine(c.line), c.words) << std::wstring(c.line);
}

}  // namespace
}  // namespace zq::platform
