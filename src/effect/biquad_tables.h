#pragma once
// The effect chain's built-in biquad sets, as loaded into its process-wide tables.
#include <cstdint>

#include "effect/biquad_design.h"

namespace zq {

constexpr int32_t kFixedBiquadCount = 6;
constexpr int32_t kTunableBiquadCount = 11;

// Coefficient readings (b0 b1 b2 a1 a2) at 48000 Hz: 80 Hz low-pass (0, 3) and
// high-pass (1, 2) sections with Q 0.7071, and a low shelf of about -5 dB (4, 5).
extern const BiquadDesign kFixedBiquadDesigns[kFixedBiquadCount];

// Design readings {0, type, frequency, Q, gain dB} the tunable set starts from: high
// shelves for the upmix channels (0..4), pass-through for the direct and final slots.
extern const BiquadDesign kInitialTunableBiquadDesigns[kTunableBiquadCount];

}  // namespace zq
