#pragma once
// zelkav-render run as a program from a folder, its output captured.
#include <string>
#include <vector>

namespace zq::test {

struct Outcome {
  int status = -1;
  std::string text;  // standard output and standard error together
  bool Says(const std::string& part) const { return text.find(part) != std::string::npos; }
};

Outcome RunRenderer(const std::string& folder, const std::vector<std::string>& args);

}  // namespace zq::test
