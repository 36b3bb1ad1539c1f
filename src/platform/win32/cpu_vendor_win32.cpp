#include <windows.h>
#include <intrin.h>

#include <cstring>

#include "platform/cpu_vendor.h"

namespace zq::platform {

std::string ProcessorVendorText() {
  char forced[64] = {};
  const DWORD length = GetEnvironmentVariableA("ZQ_CPU_VENDOR", forced, sizeof forced);
  if (length > 0 && length < sizeof forced) return std::string(forced).substr(0, 12);
  int registers[4] = {};  // EAX, EBX, ECX, EDX
  __cpuid(registers, 0);
  char text[13] = {};
  std::memcpy(text, &registers[1], 4);
  std::memcpy(text + 4, &registers[3], 4);
  std::memcpy(text + 8, &registers[2], 4);
  return text;
}

}  // namespace zq::platform
