#pragma once
// The processor vendor text: the 12 characters of CPUID leaf 0 (EBX, EDX, ECX).
// On POSIX the environment variable ZQ_CPU_VENDOR, when set, replaces it (first 12
// characters), so tests and the renderer can run the paths of another vendor on this
// machine. The Windows library reads CPUID alone; its test programs reach the other
// vendor through SetProcessorVendorSource, which only test code calls.
#include <string>

namespace zq::platform {

std::string ProcessorVendorText();
// The 12 characters CPUID leaf 0 gives, with no override (empty where there is no CPUID).
std::string CpuidVendorText();

// A test build's replacement of the CPUID reading; null restores it. Not used by the
// shipped library.
using ProcessorVendorSource = std::string (*)();
void SetProcessorVendorSource(ProcessorVendorSource source);

}  // namespace zq::platform
