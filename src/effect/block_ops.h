#pragma once
// Whole-block primitives over 24-bit sample words (Q1.23 in the upper 24 bits).
#include <cstdint>

namespace zq {

// (w >> 8) x 1/8388607 in double, returned as float: the inverse of FloatToQ23's scale.
float Q23ToFloat(int32_t word);

// y[i] = Round24((y[i] << 16) + (((x[i] >> 8) x (g >> 8)) << 3)) << 8.
// y << 16 puts the stored Q1.23 word at Q47; Q1.23 x Q2.21 = Q44, << 3 -> Q47; the
// product joins the existing content with a single rounding.
void MacBlock(const int32_t* x, int32_t* y, int32_t n, int32_t gain);

// out[i] = ((a >> 8) + (b >> 8)) << 8 with 32-bit wrap-around (no saturation, as on
// the DSP). In place on a or b allowed.
void AddBlocks(const int32_t* a, const int32_t* b, int32_t* out, int32_t n);
// out[i] = ((a >> 8) - (b >> 8)) << 8, the same wrap-around.
void SubtractBlocks(const int32_t* a, const int32_t* b, int32_t* out, int32_t n);

}  // namespace zq
