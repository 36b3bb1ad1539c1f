/*
 * Serves a file or the demo, then zeros, through one Read call. Open comes first, as it sets the
 * channel count and the tail length that Read counts down.
 */
#include "render_input.h"

#include <algorithm>
#include <cmath>

#include "demo_signal.h"

namespace zq::render {

bool RenderInput::Open(const std::string& path, double demoSeconds, double tailMs, std::string& error) {
  fromFile_ = !path.empty();
  if (fromFile_) {
    if (!reader_.Open(path, error)) return false;
    channels_ = reader_.channels();
    rate_ = reader_.sampleRate();
    frames_ = reader_.frames();
  } else {
    demo_ = AudioFromFloats(DemoSignal(demoSeconds), 2, 48000);
    channels_ = demo_.channels;
    rate_ = demo_.sampleRate;
    frames_ = demo_.frames();
  }
  // Counted at the input's own rate: 100 ms at 48000 Hz gives 4800 frames.
  tailFrames_ = tailLeft_ = static_cast<int64_t>(std::llround(tailMs * rate_ / 1000.0));
  return true;
}

int64_t RenderInput::Read(int64_t maxFrames, std::vector<int32_t>& out, bool& silence) {
  silence = false;
  int64_t n = 0;
  if (fromFile_) {
    n = reader_.Read(maxFrames, out);
  } else {
    n = std::min<int64_t>(maxFrames, frames_ - demoTaken_);
    out.assign(demo_.samples.begin() + demoTaken_ * channels_, demo_.samples.begin() + (demoTaken_ + n) * channels_);
    demoTaken_ += n;
  }
  // Sound and tail never share a block, so the last sound block may be shorter than maxFrames.
  if (n > 0) return n;
  n = std::min<int64_t>(maxFrames, tailLeft_);
  out.assign(static_cast<size_t>(n * channels_), 0);
  tailLeft_ -= n;
  silence = true;
  return n;
}

}  // namespace zq::render
