#include "effect/biquad_tables.h"

namespace zq {

const BiquadDesign kFixedBiquadDesigns[kFixedBiquadCount] = {
    {{2.72140005e-05f, 5.4428001e-05f, 2.72140005e-05f, -1.98520005f, 0.985300004f}},  // LFE low-pass
    {{0.992619991f, -1.98520005f, 0.992619991f, -1.98520005f, 0.985300004f}},          // L high-pass
    {{0.992619991f, -1.98520005f, 0.992619991f, -1.98520005f, 0.985300004f}},          // R high-pass
    {{2.72138077e-05f, 5.44276154e-05f, 2.72138077e-05f, -1.98519063f, 0.985299528f}},  // bass low-pass
    {{0.994229913f, -1.95395696f, 0.960315645f, -1.95372796f, 0.954774559f}},          // final L shelf
    {{0.994229913f, -1.95395696f, 0.960315645f, -1.95372796f, 0.954774559f}},          // final R shelf
};

const BiquadDesign kInitialTunableBiquadDesigns[kTunableBiquadCount] = {
    {{0, kBiquadHighShelf, 1000, 1, -3}},   // L in the upmix
    {{0, kBiquadHighShelf, 1000, 1, -3}},   // R in the upmix
    {{0, kBiquadHighShelf, 1000, 1, -4.5f}},  // centre
    {{0, kBiquadHighShelf, 1000, 1, -6}},   // Ls
    {{0, kBiquadHighShelf, 1000, 1, -6}},   // Rs
    {{0, kBiquadPassThrough, 0, 0, 0}},     // direct left, first
    {{0, kBiquadPassThrough, 0, 0, 0}},     // direct right, first
    {{0, kBiquadPassThrough, 0, 0, 0}},     // direct left, second
    {{0, kBiquadPassThrough, 0, 0, 0}},     // direct right, second
    {{0, kBiquadPassThrough, 0, 0, 0}},     // final left
    {{0, kBiquadPassThrough, 0, 0, 0}},     // final right
};

}  // namespace zq
