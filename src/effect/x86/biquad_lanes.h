#pragma once
// What the vector biquad kernels share: reset requests are honoured lane by lane in
// lane order (as ProcessBiquad calls would), and the lanes' coefficient and state words
// are gathered into arrays of eight, one entry per lane, in the form the recursion uses.
#include <cstdint>

#include "effect/effect_kernels.h"

namespace zq::biquad_lanes {

constexpr int32_t kLanes = 8;

struct LaneWords {
  // 2 x (word >> 8): the recursion's doubling folded into the coefficient (25 bits).
  int64_t b0[kLanes], b1[kLanes], b2[kLanes], na1[kLanes], na2[kLanes];
  // shift(v, s): v << left, then >> right (one of them 0), each at most 63.
  int64_t leftB[kLanes], rightB[kLanes], leftA[kLanes], rightA[kLanes];
  // x1, x2, yh1, yh2, yl1, yl2 as 24-bit values.
  int64_t x1[kLanes], x2[kLanes], yh1[kLanes], yh2[kLanes], yl1[kLanes], yl2[kLanes];
};

inline void HonourResetRequests(const BiquadLane* lanes, int32_t count) {
  for (int32_t l = 0; l < count; ++l) {
    BiquadCoeffs& coeffs = *lanes[l].biquad->Coeffs;
    if (BiquadResetRequest(coeffs) != 0) {
      SetBiquadResetRequest(coeffs, 0);
      ResetBiquad(*lanes[l].biquad);
    }
  }
}

// Whether a two-stage call runs both stages in one pass of the lanes: both groups there,
// eight lanes at most between them, and at least 8 frames (a call of a few frames gains
// nothing from the shared steps, whose first and last ones are partial; the two groups
// then run one after the other).
inline bool StagesShareAPass(int32_t firstCount, int32_t secondCount, int32_t n) {
  return firstCount > 0 && secondCount > 0 && firstCount + secondCount <= kLanes && n >= kLanes;
}

// The lanes of such a pass: the first stage's, then the second stage's, each in place in
// its destination. Returns how many.
inline int32_t JoinStages(const BiquadLane* first, int32_t firstCount, const FedLane* second, int32_t secondCount,
                          BiquadLane (&lanes)[kLanes]) {
  for (int32_t l = 0; l < firstCount; ++l) lanes[l] = first[l];
  for (int32_t j = 0; j < secondCount; ++j) {
    lanes[firstCount + j] = {second[j].biquad, second[j].destination, second[j].destination};
  }
  return firstCount + secondCount;
}

inline void SplitShift(int32_t s, int64_t& left, int64_t& right) {
  const int64_t wide = s;  // -s of the most negative word stays defined
  left = wide < 0 ? (-wide > 63 ? 63 : -wide) : 0;
  right = wide > 0 ? (wide > 63 ? 63 : wide) : 0;
}

// The words of one lane in the order of LaneWords' fields.
constexpr int32_t kLaneValues = 15;
inline void LaneValues(const Biquad& biquad, int64_t (&v)[kLaneValues]) {
  const int32_t* c = biquad.Coeffs->Words;
  v[0] = 2 * int64_t{c[0] >> 8};  // b0
  v[1] = 2 * int64_t{c[3] >> 8};  // b1
  v[2] = 2 * int64_t{c[2] >> 8};  // b2
  v[3] = 2 * int64_t{c[5] >> 8};  // na1
  v[4] = 2 * int64_t{c[4] >> 8};  // na2
  SplitShift(c[6], v[5], v[6]);
  SplitShift(BiquadFeedbackShift(*biquad.Coeffs), v[7], v[8]);
  const int32_t* s = biquad.State;
  v[9] = s[0] >> 8;    // x1
  v[10] = s[1] >> 8;   // x2
  v[11] = s[3] >> 8;   // yh1
  v[12] = s[2] >> 8;   // yh2
  v[13] = s[4] >> 8;   // yl1
  v[14] = s[5] >> 8;   // yl2
}

// Lanes at and beyond count are zero (they filter silence and are never stored).
inline void Gather(const BiquadLane* lanes, int32_t count, LaneWords& w) {
  w = LaneWords{};
  int64_t* fields[kLaneValues] = {w.b0,    w.b1,     w.b2, w.na1, w.na2, w.leftB, w.rightB, w.leftA,
                                  w.rightA, w.x1, w.x2,  w.yh1, w.yh2, w.yl1,   w.yl2};
  for (int32_t l = 0; l < count; ++l) {
    int64_t v[kLaneValues];
    LaneValues(*lanes[l].biquad, v);
    for (int32_t f = 0; f < kLaneValues; ++f) fields[f][l] = v[f];
  }
}

inline int32_t Stored(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value) << 8); }

inline void Scatter(const LaneWords& w, const BiquadLane* lanes, int32_t count) {
  for (int32_t l = 0; l < count; ++l) {
    int32_t* s = lanes[l].biquad->State;
    s[0] = Stored(w.x1[l]);
    s[1] = Stored(w.x2[l]);
    s[2] = Stored(w.yh2[l]);
    s[3] = Stored(w.yh1[l]);
    s[4] = Stored(w.yl1[l]);
    s[5] = Stored(w.yl2[l]);
  }
}

}  // namespace zq::biquad_lanes
