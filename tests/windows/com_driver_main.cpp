// The main of the programs that run the shipped DLL against the COM stand-ins. The DLL
// picks its DSP platform by the processor it runs on (ACP on AMD, iSST otherwise) and
// has no way to be told otherwise, so the cases of the other platform are left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/cpu_vendor.h"

namespace {

bool ProcessorIsAmd() {
  // CPUID alone, as the DLL reads it (the test doubles' vendor override is not set here).
  std::string lower = zq::platform::CpuidVendorText();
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
