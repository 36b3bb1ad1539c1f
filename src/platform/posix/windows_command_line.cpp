#include "platform/posix/windows_command_line.h"

namespace zq::platform {

// Splits a command line the way Windows programs split theirs: the program name
// ends at the closing quote (or the first blank when unquoted); arguments follow the
// backslash-and-quote rules of the C runtime.
std::vector<std::wstring> SplitWindowsCommandLine(const std::wstring& line) {
  std::vector<std::wstring> words;
  size_t i = 0;
  std::wstring program;
  if (i < line.size() && line[i] == L'"') {
    for (++i; i < line.size() && line[i] != L'"'; ++i) program += line[i];
    if (i < line.size()) ++i;
  } else {
    for (; i < line.size() && line[i] != L' ' && line[i] != L'\t'; ++i) program += line[i];
  }
  words.push_back(program);
  for (;;) {
    while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) ++i;
    if (i >= line.size()) break;
    std::wstring word;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != L' ' && line[i] != L'\t'))) {
      size_t backslashes = 0;
      while (i < line.size() && line[i] == L'\\') ++backslashes, ++i;
      if (i < line.size() && line[i] == L'"') {
        word.append(backslashes / 2, L'\\');
        if (backslashes % 2 == 1) {
          word += L'"';
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        word.append(backslashes, L'\\');
        if (i < line.size() && (quoted || (line[i] != L' ' && line[i] != L'\t'))) word += line[i++];
      }
    }
    words.push_back(word);
  }
  return words;
}

}  // namespace zq::platform
