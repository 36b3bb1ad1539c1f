#pragma once
// The built-in demo: a few seconds of music-like stereo content at 48 kHz.
#include <cstdint>
#include <vector>

namespace zq::render {

// Interleaved stereo floats within +-1: an A-minor chord swelling every bar, a drum
// pulse at 120 beats per minute in the centre, and a voice-band sweep (300 Hz to
// 3 kHz) panned from left to right.
std::vector<float> DemoSignal(double seconds, int32_t sampleRate = 48000);

}  // namespace zq::render
