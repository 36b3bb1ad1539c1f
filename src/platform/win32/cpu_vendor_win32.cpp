#include <windows.h>
#include <intrin.h>

#include <atomic>
#include <cstring>

#include "platform/cpu_vendor.h"

namespace zq::platform {

extern std::atomic<ProcessorVendorSource> g_processorVendorSource;

std::string ProcessorVendorText() {
  if (const ProcessorVendorSource source = g_processorVendorSource.load(std::memory_order_acquire)) {
    return source().substr(0, 12);
  }
  return CpuidVendorText();
}

std::string CpuidVendorText() {
  int registers[4] = {};  // EAX, EBX, ECX, EDX
  __cpuid(registers, 0);
  char text[13] = {};
  std::memcpy(text, &registers[1], 4);
  std::memcpy(text + 4, &registers[3], 4);
  std::memcpy(text + 8, &registers[2], 4);
  return text;
}

}  // namespace zq::platform
