#pragma once
// Sines made and measured for the renderer's tests.
#include <cstdint>

#include "wav_io.h"

namespace zq::test {

// `channels` equal channels of a sine at `amplitude` (of full scale).
render::Audio SineAudio(int32_t rate, double frequencyHz, double amplitude, int64_t frames, int32_t channels);

struct Tone {
  double frequencyHz;  // of the strongest component within 20 Hz of the expected one
  double levelDb;      // its peak amplitude in dBFS
  double purity;       // the share of the stretch's power that this sine carries
};

// The sine near `expectedHz` in one channel, over 8192 frames from the middle.
Tone MeasureTone(const render::Audio& audio, int32_t channel, double expectedHz);

}  // namespace zq::test
