#pragma once
// Blanks around a line's word or value; the tools' line formats all ignore them.
#include <string>

namespace zq::render {

// `s` without the spaces, tabs, carriage returns and line feeds at either end.
inline std::string Trimmed(const std::string& s) {
  const auto begin = s.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return "";
  return s.substr(begin, s.find_last_not_of(" \t\r\n") - begin + 1);
}

}  // namespace zq::render
