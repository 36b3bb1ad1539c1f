// The main of the programs that run the shipped DLL against the COM stand-ins. The DLL
// picks its DSP platform by the processor it runs on (ACP on AMD, iSST otherwise) and
// has no way to be told otherwise, so the cases of the other platform are left out.
#include <gtest/gtest.h>

#include <intrin.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace {

bool ProcessorIsAmd() {
  int registers[4] = {};  // EAX, EBX, ECX, EDX
  __cpuid(registers, 0);
  char text[13] = {};
  std::memcpy(text, &registers[1], 4);
  std::memcpy(text + 4, &registers[3], 4);
  std::memcpy(text + 8, &registers[2], 4);
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find("amd") != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const std::string otherPlatform = ProcessorIsAmd() ? "*/Isst" : "*/Acp";
  std::string filter = GTEST_FLAG_GET(filter);
  filter += filter.find('-') == std::string::npos ? "-" + otherPlatform : ":" + otherPlatform;
  GTEST_FLAG_SET(filter, filter);
  return RUN_ALL_TESTS();
}
