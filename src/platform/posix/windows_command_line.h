#pragma once
// A Windows command line split into its words, for starting programs on POSIX the way
// Windows would pass them their arguments.
#include <string>
#include <vector>

namespace zq::platform {

// The first word is the program (up to the closing quote, or the first blank when
// unquoted); the others follow the C runtime's backslash-and-quote rules.
std::vector<std::wstring> SplitWindowsCommandLine(const std::wstring& line);

}  // namespace zq::platform
