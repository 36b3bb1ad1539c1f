#pragma once
// Moving a 24-bit sample out of a 64-bit sum in one byte shuffle (AVX2 kernels only).
#include <cstdint>

#include "effect/x86/x86_target.h"

namespace zq::avx2_bits {

// Bits 24..47 of each 64-bit lane into bits 8..31 of its low word (`High`: of its high
// word), every other bit zero: with the binary point at bit 47 (Q47), the lane's
// stored sample word, truncated and wrapped to 24 bits, as an arithmetic >> 24 and a
// << 8 would leave it, in one VPSHUFB instead of two shifts.
template <bool High = false>
ZQ_TARGET_AVX2 inline __m256i SampleWord(__m256i sums) {
  constexpr char z = -128;  // a control byte that clears its byte
  const __m256i low = _mm256_setr_epi8(z, 3, 4, 5, z, z, z, z, z, 11, 12, 13, z, z, z, z,  //
                                       z, 3, 4, 5, z, z, z, z, z, 11, 12, 13, z, z, z, z);
  const __m256i high = _mm256_setr_epi8(z, z, z, z, z, 3, 4, 5, z, z, z, z, z, 11, 12, 13,  //
                                        z, z, z, z, z, 3, 4, 5, z, z, z, z, z, 11, 12, 13);
  return _mm256_shuffle_epi8(sums, High ? high : low);
}

}  // namespace zq::avx2_bits
