#pragma once
// Exact whole-sample delay of a block, y[i] = x[i - D], with a line that holds the
// last D inputs (oldest first) across blocks.
#include <cstdint>

namespace zq {

constexpr int32_t kDelayLineWords = 128;

// Delays the n samples of buffer by delay samples in place. scratch holds at least
// min(n, delay) words; line holds delay words (the caller keeps delay <= 128).
// delay = 0 leaves the buffer unchanged.
void DelayBlock(int32_t* buffer, int32_t* scratch, int32_t delay, int32_t n, int32_t* line);

}  // namespace zq
