/*
 * Answers Windows version and product type queries from environment variables, with fixed
 * defaults, and can simulate the failure of either query.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dynamic_library.h"
#include "platform/system_version.h"

namespace zq::platform {
namespace {
constexpr uint32_t kProcNotFound = 127;
constexpr uint32_t kInvalidParameter = 87;

const char* Env(const char* name) {
  const char* v = std::getenv(name);
  // A variable set to an empty string counts as unset.
  return v && *v ? v : nullptr;
}
}  // namespace

bool QueryWindowsVersion(WindowsVersionInfo* info) {
  const char* product = Env("ZQ_PRODUCT_TYPE");
  if (product && std::strcmp(product, "nortl") == 0) {
    SetLastError(kProcNotFound);
    return false;
  }
  unsigned major = 10, minor = 0, build = 19045;
  // sscanf fills only the fields it can read: "6.1" gives 6.1 and keeps build 19045.
  if (const char* version = Env("ZQ_WINDOWS_VERSION")) std::sscanf(version, "%u.%u.%u", &major, &minor, &build);
  info->major = major;
  info->minor = minor;
  info->build = build;
  info->platformId = 2;
  info->servicePackMajor = 0;
  info->servicePackMinor = 0;
  return true;
}

bool QueryProductType(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t* productType) {
  // Any text but "fail" is read as a number in C notation, so "0x30" and "48" mean the same.
  const char* product = Env("ZQ_PRODUCT_TYPE");
  if (product && std::strcmp(product, "fail") == 0) {
    SetLastError(kInvalidParameter);
    return false;
  }
  *productType = product ? static_cast<uint32_t>(std::strtoul(product, nullptr, 0)) : 0x30;
  return true;
}

}  // namespace zq::platform
