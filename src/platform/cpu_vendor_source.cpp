// The test builds' replacement of the CPUID reading, shared by both seams.
#include <atomic>

#include "platform/cpu_vendor.h"

namespace zq::platform {

std::atomic<ProcessorVendorSource> g_processorVendorSource{nullptr};

void SetProcessorVendorSource(ProcessorVendorSource source) {
  g_processorVendorSource.store(source, std::memory_order_release);
}

}  // namespace zq::platform
