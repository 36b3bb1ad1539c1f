#include "module_fixture.h"

namespace zq::test {

std::vector<int32_t> StereoRamp(int32_t frames, int32_t step) {
  std::vector<int32_t> out(size_t(frames) * 2);
  for (int32_t i = 0; i < frames; ++i) {
    // Sample words keep their low byte zero.
    out[2 * i] = static_cast<int32_t>((int64_t{i} * step % 0x400000 - 0x200000) * 256);
    out[2 * i + 1] = static_cast<int32_t>((int64_t{i} * step * 3 % 0x400000 - 0x200000) * 256);
  }
  return out;
}

}  // namespace zq::test
