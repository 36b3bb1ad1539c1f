#include "effect/block_ops.h"

#include "effect/block_words.h"
#include "effect/sample_helpers.h"

namespace zq {
namespace {

// Stores a 24-bit value (or a wrapped sum of two) in the upper 24 bits of a word.
int32_t StoreWord(uint32_t value24) { return static_cast<int32_t>(value24 << 8); }

}  // namespace

float Q23ToFloat(int32_t word) { return static_cast<float>(static_cast<double>(word >> 8) * (1.0 / 8388607.0)); }

void MacBlock(const int32_t* x, int32_t* y, int32_t n, int32_t gain) {
  const int64_t g = gain >> 8;
  for (int32_t i = 0; i < n; ++i) {
    const int64_t existing = static_cast<int64_t>(y[i]) * 65536;          // << 16: Q47
    const int64_t product = static_cast<int64_t>(x[i] >> 8) * g * 8;       // Q44 << 3: Q47
    y[i] = StoreWord(static_cast<uint32_t>(Round24(existing + product)));
  }
}

void AddBlocks(const int32_t* a, const int32_t* b, int32_t* out, int32_t n) { block_words::SumWords(a, b, out, n); }

void SubtractBlocks(const int32_t* a, const int32_t* b, int32_t* out, int32_t n) {
  block_words::DifferenceWords(a, b, out, n);
}

}  // namespace zq
