#pragma once
// The DSP's fixed-point multiply, base-2 logarithm and power of two.
#include <cstdint>

namespace zq {

// M(p, q) = (p x q + 2^30) >> 31: the rounded Q31 product of two words (a Q31 factor
// keeps the other's format). The result wraps to 32 bits. In line: the limiter's
// per-sample recursions run through it several times a sample.
inline int32_t MulQ31(int32_t p, int32_t q) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>((int64_t{p} * q + (int64_t{1} << 30)) >> 31)));
}

// The polynomials' words, shared by the portable functions below and the vector
// kernels that compute them lane by lane (effect/x86/limiter_targets_*.cpp).
namespace fixed_log_exp {
// Log2: coefficients (signed 32-bit words), highest order first: T1..T7, then T8 = -1.0
// in Q23, the offset that moves the centre 2^28 (u = 0) to log2 = -1.
inline constexpr int32_t kLog2Poly[] = {
    static_cast<int32_t>(0xe59b8811u), 0x145d6315, static_cast<int32_t>(0xf445b347u), 0x07ad4f30,
    static_cast<int32_t>(0xfa3af84au), 0x01c553b5, 0};
inline constexpr int32_t kLog2Offset = static_cast<int32_t>(0xff800000u);
inline constexpr int32_t kLog2Centre = 0x40000000;
// Exp2: the polynomial of the fraction (Q30), E3..E9, then E10 = 1.0 as 2^31 (unsigned).
inline constexpr int32_t kExp2Poly[] = {0x00a0c3e3, 0x02bdf58b, 0x02bdf58b, 0x09d963d9,
                                        0x1c6af913, 0x3d7f7c07, 0x58b90c04};
inline constexpr uint32_t kExp2One = 0x80000000u;
}  // namespace fixed_log_exp

// log2(a / 2^29) in Q23 for a Q29 input, as a polynomial in u = 4a - 2^30.
// Accurate to 0.002 (octaves) for a in 0.27 .. 0.82 x 2^29, exactly -1.0 at 2^28; it
// reads low towards 2^29 (-0.060 instead of -0.0145 at 0.99 x 2^29) and levels off
// near -4.53 below 2^23. At 2^29 and above 4a wraps and the reading is meaningless.
int32_t Log2Fixed(int32_t a);

// 2^(a / 2^23) in Q29 as an unsigned word, for a log2 value a in Q23. Exact at integer
// powers (0 gives 0x20000000). Integer parts above 2 (results of 4.0 and more, which a
// gain word cannot hold) saturate at 0xffffffff; results below 2^-31 of full scale
// (integer part -30 and below) are 0. In between it is the DSP's arithmetic exactly.
uint32_t Exp2Fixed(int32_t a);

}  // namespace zq
