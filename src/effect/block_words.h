#pragma once
// The arithmetic of the block primitives (block_ops.h, ScaleBlock), inline, per word and
// per block: the reference kernels, the vector kernels' short tails and the calls of a few
// frames use the same lines.
#include <cstdint>

#include "effect/sample_helpers.h"

namespace zq::block_words {

// Calls shorter than this (one AVX-512 vector of words) are done word by word in line
// by their callers: the vector kernels would do them word by word too, after a call
// through the kernel table.
constexpr int32_t kInlineBelow = 16;

// ((a >> 8) + (b >> 8)) << 8 with 32-bit wrap-around.
inline int32_t Sum(int32_t a, int32_t b) {
  return static_cast<int32_t>((static_cast<uint32_t>(a >> 8) + static_cast<uint32_t>(b >> 8)) << 8);
}

// ((a >> 8) - (b >> 8)) << 8 with 32-bit wrap-around.
inline int32_t Difference(int32_t a, int32_t b) {
  return static_cast<int32_t>((static_cast<uint32_t>(a >> 8) - static_cast<uint32_t>(b >> 8)) << 8);
}

// Round24(((x >> 8) x g) << 3) << 8, g = gain >> 8.
inline int32_t Scaled(int32_t x, int64_t g) {
  const int64_t product = (static_cast<int64_t>(x >> 8) * g) * 8;  // << 3
  return static_cast<int32_t>(static_cast<uint32_t>(Round24(product)) << 8);
}

// ScaleBlock, AddBlocks and SubtractBlocks over n words (in place allowed).
inline void ScaleWords(const int32_t* x, int32_t* y, int32_t n, int32_t gain) {
  const int64_t g = gain >> 8;
  for (int32_t i = 0; i < n; ++i) y[i] = Scaled(x[i], g);
}
inline void SumWords(const int32_t* a, const int32_t* b, int32_t* out, int32_t n) {
  for (int32_t i = 0; i < n; ++i) out[i] = Sum(a[i], b[i]);
}
inline void DifferenceWords(const int32_t* a, const int32_t* b, int32_t* out, int32_t n) {
  for (int32_t i = 0; i < n; ++i) out[i] = Difference(a[i], b[i]);
}

}  // namespace zq::block_words
