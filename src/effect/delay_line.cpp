/*
 * Delays a block in place by trading its newest inputs for the older ones held in the line;
 * scratch saves inputs before they are overwritten.
 */
#include "effect/delay_line.h"

#include <cstring>

namespace zq {
namespace {

void CopyWords(int32_t* to, const int32_t* from, int32_t count) {
  std::memmove(to, from, sizeof(int32_t) * static_cast<size_t>(count));
}

}  // namespace

void DelayBlock(int32_t* buffer, int32_t* scratch, int32_t delay, int32_t n, int32_t* line) {
  if (delay <= 0 || n <= 0) return;
  if (n > delay) {
    CopyWords(scratch, buffer + n - delay, delay);  // the inputs the line keeps
    CopyWords(buffer + delay, buffer, n - delay);   // memmove copies from the end backwards
    CopyWords(buffer, line, delay);
    CopyWords(line, scratch, delay);
  } else {
    CopyWords(scratch, buffer, n);
    CopyWords(buffer, line, n);
    // Delay 3, n 2: line a b c and input d e give output a b, then line c d e.
    CopyWords(line, line + n, delay - n);
    CopyWords(line + delay - n, scratch, n);
  }
}

}  // namespace zq
