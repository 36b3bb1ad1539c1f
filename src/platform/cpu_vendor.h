#pragma once
// The processor vendor text: the 12 characters of CPUID leaf 0 (EBX, EDX, ECX).
// The environment variable ZQ_CPU_VENDOR, when set, replaces it (first 12
// characters), so tests can run the paths of another vendor on this machine.
#include <string>

namespace zq::platform {

std::string ProcessorVendorText();

}  // namespace zq::platform
