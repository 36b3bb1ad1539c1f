#pragma once
// What the processor and the operating system offer the audio kernels, read once from
// CPUID and XGETBV (a pure helper: both builds run the same code).
#include <string>

namespace zq::platform {

struct CpuFeatures {
  bool avx2;    // AVX2, with the YMM state enabled by the operating system
  bool avx512;  // AVX-512 F, BW, DQ and VL, with the opmask and ZMM states enabled
};

CpuFeatures DetectCpuFeatures();

// The kernel path a test run asks for ("portable", "avx2", "avx512"), or empty. On
// POSIX the environment variable ZQ_KERNEL_PATH; the Windows product chooses from the
// processor alone and always answers empty.
std::string RequestedKernelPath();

}  // namespace zq::platform
