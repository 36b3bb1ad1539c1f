#pragma once
// The Windows version and product type. On POSIX these come from the environment:
// ZQ_WINDOWS_VERSION ("major.minor.build", default 10.0.19045) and ZQ_PRODUCT_TYPE
// (number, default 0x30; "fail" makes the product query fail, "nortl" hides the
// version routine), so tests can run as any edition.
#include <cstdint>

namespace zq::platform {

// The extended version record as the system returns it (284 bytes on Windows).
struct WindowsVersionInfo {
  uint32_t size;
  uint32_t major;
  uint32_t minor;
  uint32_t build;
  uint32_t platformId;
  wchar_t servicePackText[128];
  uint16_t servicePackMajor;
  uint16_t servicePackMinor;
  uint16_t suiteMask;
  uint8_t productType;
  uint8_t reserved;
};

// False when the version routine cannot be found (LastError tells why).
bool QueryWindowsVersion(WindowsVersionInfo* info);
// GetProductInfo: false on failure.
bool QueryProductType(uint32_t major, uint32_t minor, uint32_t spMajor, uint32_t spMinor, uint32_t* productType);

}  // namespace zq::platform
