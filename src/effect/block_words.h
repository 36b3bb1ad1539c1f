#pragma once
// The per-word arithmetic of the block primitives (block_ops.h, ScaleBlock), inline:
// the reference kernels, the vector kernels' short tails and the chain's calls of a few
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

}  // namespace zq::block_words
