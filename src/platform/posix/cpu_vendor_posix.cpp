#include <atomic>
#include <cstdlib>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

#include "platform/cpu_vendor.h"

namespace zq::platform {

extern std::atomic<ProcessorVendorSource> g_processorVendorSource;

std::string ProcessorVendorText() {
  if (const ProcessorVendorSource source = g_processorVendorSource.load(std::memory_order_acquire)) {
    return source().substr(0, 12);
  }
  if (const char* forced = std::getenv("ZQ_CPU_VENDOR")) return std::string(forced).substr(0, 12);
  return CpuidVendorText();
}

std::string CpuidVendorText() {
  char text[13] = {};
#if defined(__i386__) || defined(__x86_64__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(0, &eax, &ebx, &ecx, &edx)) {
    std::memcpy(text, &ebx, 4);
    std::memcpy(text + 4, &edx, 4);
    std::memcpy(text + 8, &ecx, 4);
  }
#endif
  return text;
}

}  // namespace zq::platform
