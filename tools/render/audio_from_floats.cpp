// Floats into the renderer's sample words; shared by the Linux renderer and the
// Windows host demo, whose file readers and writers differ.
#include <algorithm>
#include <cmath>

#include "wav_io.h"

namespace zq::render {

Audio AudioFromFloats(const std::vector<float>& interleaved, int32_t channels, int32_t sampleRate) {
  Audio audio;
  audio.channels = channels;
  audio.sampleRate = sampleRate;
  audio.samples.reserve(interleaved.size());
  for (float x : interleaved) {
    const double v = std::clamp(static_cast<double>(x), -1.0, 1.0) * 8388607.0;
    audio.samples.push_back(static_cast<int32_t>(std::lround(v)) * 256);
  }
  return audio;
}

}  // namespace zq::render
