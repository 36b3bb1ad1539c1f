#include "chain/immersive_stage.h"

#include <cstring>

#include "effect/block_words.h"
#include "effect/delay_line.h"
#include "effect/effect_kernels.h"

// Every step below is a whole-block primitive in the 24-bit sample format: scaling by
// a Q2.29 gain word, additions and subtractions with the DSP's wrap-around (no
// saturation), biquads and FIRs in place. The order of the steps on each signal is the
// DSP's and is kept exactly, because the wrap-around and the rounding of each step
// make it observable. Biquads on different signals that do not depend on each other
// run together, as one call of the lane kernel: their results do not depend on which
// runs first. A group fed by another's outputs runs as the second stage of the same
// call (processBiquadStages), which the AVX-512 path steps in one vector.

namespace zq {
namespace {

constexpr int32_t kNoLane = -1;  // a fed section's `with` when it takes one lane alone

// The block kernels of the active path and the record they work on.
struct Stage {
  ImmersiveState& s;
  const EffectKernels& k;
  int32_t n;

  bool Short() const { return n < block_words::kInlineBelow; }
  void Scale(int32_t* x, int32_t gain) const {
    if (!Short()) return k.scaleBlock(x, x, n, gain);
    block_words::ScaleWords(x, x, n, gain);
  }
  void Add(const int32_t* a, const int32_t* b, int32_t* out) const {
    if (!Short()) return k.addBlocks(a, b, out, n);
    block_words::SumWords(a, b, out, n);
  }
  void Subtract(const int32_t* a, const int32_t* b, int32_t* out) const {
    if (!Short()) return k.subtractBlocks(a, b, out, n);
    block_words::DifferenceWords(a, b, out, n);
  }
  void Copy(const int32_t* source, int32_t* destination) const {
    std::memcpy(destination, source, sizeof(int32_t) * static_cast<size_t>(n));
  }
  void Fir(ChainFir fir, int32_t* x) const { k.processFir(s.Firs[fir], x, x, n, s.FirWork); }
  BiquadLane Lane(ChainBiquad biquad, int32_t* x) const { return {&s.Biquads[biquad], x, x}; }
  // A second-stage section fed by lane `from` of the first stage (plus or minus lane
  // `with`; kNoLane: nothing), in place in `x`.
  FedLane Fed(ChainBiquad biquad, int32_t from, int32_t with, bool subtract, int32_t* x) const {
    return {&s.Biquads[biquad], from, with, subtract, x};
  }
  template <size_t Count>
  void Biquads(const BiquadLane (&lanes)[Count]) const {
    k.processBiquads(lanes, static_cast<int32_t>(Count), n);
  }
};

// Sum/difference (shuffler) pair: left = F_sum(a + b) + F_diff(a - b),
// right = F_sum(a + b) - F_diff(a - b), both scaled by `gain`.
void Shuffler(const Stage& st, int32_t* a, int32_t* b, ChainFir sumFir, ChainFir differenceFir, int32_t gain) {
  int32_t* tmp = st.s.Scratch;
  st.Copy(a, tmp);
  st.Add(b, a, a);
  st.Subtract(tmp, b, tmp);
  st.Fir(sumFir, a);
  st.Fir(differenceFir, tmp);
  st.Copy(a, b);
  st.Add(tmp, a, a);
  st.Subtract(b, tmp, b);
  st.Scale(a, gain);
  st.Scale(b, gain);
}

// Direct path of one side up to its biquads: (front + Cen + surround) x g0 x g1,
// delayed by the ITU delay to meet the FIRs' peak.
void DirectPath(const Stage& st, const int32_t* front, const int32_t* surround, int32_t* direct, int32_t* line) {
  ImmersiveState& s = st.s;
  st.Add(front, s.Channels[kChanCen], direct);
  st.Add(direct, surround, direct);
  st.Scale(direct, s.SpatialGains[kGainDirectFirst]);
  st.Scale(direct, s.SpatialGains[kGainDirectSecond]);
  int32_t delay = s.ItuDelay;  // the line holds 128 words; a larger value would overrun it
  if (delay < 0) delay = 0;
  if (delay > kDelayLineWords) delay = kDelayLineWords;
  DelayBlock(direct, s.Scratch, delay, st.n, line);
}

}  // namespace

void UpmixStereo(ImmersiveState& s, int32_t n) {
  const Stage st{s, ActiveKernels(), n};
  int32_t* L = s.Channels[kChanL];
  int32_t* R = s.Channels[kChanR];
  int32_t* Cen = s.Channels[kChanCen];
  int32_t* Lfe = s.Channels[kChanLfe];
  int32_t* Ls = s.Channels[kChanLs];
  int32_t* Rs = s.Channels[kChanRs];
  const int32_t g9 = s.SpatialGains[kGainUpmixIn];
  st.Scale(L, g9);
  st.Scale(R, g9);
  st.Add(L, R, Lfe);
  // 80 Hz low-pass of the LFE, 80 Hz high-passes of L and R; then from the high-passed
  // pair Cen = L + R (not halved), Ls = L - R, Rs = R - L and L and R themselves through
  // their own sections. The second group depends on the first, so the two run as the
  // stages of one call (on the AVX-512 path in one vector, one sample apart).
  enum FirstLane : int32_t { kLfe, kLeft, kRight };
  const BiquadLane first[] = {st.Lane(kBiquadLfeLowPass, Lfe), st.Lane(kBiquadLeftHighPass, L),
                              st.Lane(kBiquadRightHighPass, R)};
  const FedLane second[] = {
      st.Fed(kBiquadUpmixCentre, kLeft, kRight, false, Cen),
      st.Fed(kBiquadUpmixLeftSurround, kLeft, kRight, true, Ls),
      st.Fed(kBiquadUpmixRightSurround, kRight, kLeft, true, Rs),
      st.Fed(kBiquadUpmixLeft, kLeft, kNoLane, false, L),
      st.Fed(kBiquadUpmixRight, kRight, kNoLane, false, R),
  };
  st.k.processBiquadStages(first, 3, second, 5, n);
}

void RenderVirtual(ImmersiveState& s, int32_t n) {
  const Stage st{s, ActiveKernels(), n};
  int32_t* L = s.Channels[kChanL];
  int32_t* R = s.Channels[kChanR];
  int32_t* Cen = s.Channels[kChanCen];
  int32_t* Lfe = s.Channels[kChanLfe];
  int32_t* Ls = s.Channels[kChanLs];
  int32_t* Rs = s.Channels[kChanRs];
  const int32_t* g = s.SpatialGains;

  DirectPath(st, L, Ls, s.DirectLeft, s.DelayLines[0]);
  DirectPath(st, R, Rs, s.DirectRight, s.DelayLines[1]);

  // Bass: LP80(L + R + Cen + Ls + Rs) x g2; the LFE channel is not part of it.
  st.Add(L, R, s.Bass);
  st.Add(s.Bass, Cen, s.Bass);
  st.Add(s.Bass, Ls, s.Bass);
  st.Add(s.Bass, Rs, s.Bass);

  st.Scale(L, g[kGainFrontIn]);
  st.Scale(R, g[kGainFrontIn]);
  st.Scale(Cen, g[kGainCentreIn]);
  st.Scale(Ls, g[kGainSurroundIn]);
  st.Scale(Rs, g[kGainSurroundIn]);

  Shuffler(st, L, R, kFirFrontSum, kFirFrontDifference, g[kGainFrontOut]);

  int32_t* tmp = s.Scratch;
  st.Copy(Cen, tmp);
  st.Fir(kFirCentreToLeft, Cen);
  st.Fir(kFirCentreToRight, tmp);
  st.Scale(Cen, g[kGainCentreOut]);
  st.Scale(tmp, g[kGainCentreOut]);
  st.Add(Cen, L, L);
  st.Add(tmp, R, R);

  Shuffler(st, Ls, Rs, kFirSurroundSum, kFirSurroundDifference, g[kGainSurroundOut]);

  st.Scale(Lfe, 0);  // the LFE channel is silenced

  // out = g10 x T(shelf(out + surround) + direct + bass + Lfe), per side. The shelves
  // run with the direct paths' two biquads each and the bass low-pass: nothing since
  // the direct paths and the bass sum were formed has touched those three buffers, so
  // their sections wait until here and share the shelves' call, the direct paths'
  // second sections as a second stage in place.
  st.Add(Ls, L, L);
  st.Add(Rs, R, R);
  enum FirstLane : int32_t { kDirectLeft, kDirectRight, kBass, kLeft, kRight };
  const BiquadLane first[] = {st.Lane(kBiquadDirectLeftFirst, s.DirectLeft), st.Lane(kBiquadDirectRightFirst, s.DirectRight),
                              st.Lane(kBiquadBassLowPass, s.Bass), st.Lane(kBiquadLeftShelf, L),
                              st.Lane(kBiquadRightShelf, R)};
  const FedLane second[] = {st.Fed(kBiquadDirectLeftSecond, kDirectLeft, kNoLane, false, s.DirectLeft),
                            st.Fed(kBiquadDirectRightSecond, kDirectRight, kNoLane, false, s.DirectRight)};
  st.k.processBiquadStages(first, 5, second, 2, n);
  st.Scale(s.Bass, g[kGainBass]);
  st.Add(s.DirectLeft, L, L);
  st.Add(s.Bass, L, L);
  st.Add(s.DirectRight, R, R);
  st.Add(s.Bass, R, R);
  st.Biquads({st.Lane(kBiquadFinalLeft, L), st.Lane(kBiquadFinalRight, R)});
  st.Add(Lfe, L, L);
  st.Add(Lfe, R, R);
  st.Scale(L, g[kGainFinal]);
  st.Scale(R, g[kGainFinal]);
}

}  // namespace zq
