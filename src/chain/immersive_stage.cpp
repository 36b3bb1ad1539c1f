#include "chain/immersive_stage.h"

#include <cstring>

#include "effect/delay_line.h"
#include "effect/effect_kernels.h"

// Every step below is a whole-block primitive in the 24-bit sample format: scaling by
// a Q2.29 gain word, additions and subtractions with the DSP's wrap-around (no
// saturation), biquads and FIRs in place. The order of the steps on each signal is the
// DSP's and is kept exactly, because the wrap-around and the rounding of each step
// make it observable. Biquads on different signals that do not depend on each other
// run together, as one call of the lane kernel: their results do not depend on which
// runs first.

namespace zq {
namespace {

// The block kernels of the active path and the record they work on.
struct Stage {
  ImmersiveState& s;
  const EffectKernels& k;
  int32_t n;

  void Scale(int32_t* x, int32_t gain) const { k.scaleBlock(x, x, n, gain); }
  void Add(const int32_t* a, const int32_t* b, int32_t* out) const { k.addBlocks(a, b, out, n); }
  void Subtract(const int32_t* a, const int32_t* b, int32_t* out) const { k.subtractBlocks(a, b, out, n); }
  void Copy(const int32_t* source, int32_t* destination) const {
    std::memcpy(destination, source, sizeof(int32_t) * static_cast<size_t>(n));
  }
  void Fir(int32_t index, int32_t* x) const { k.processFir(s.Firs[index], x, x, n, s.FirWork); }
  BiquadLane Lane(int32_t index, int32_t* x) const { return {&s.Biquads[index], x, x}; }
  template <size_t Count>
  void Biquads(const BiquadLane (&lanes)[Count]) const {
    k.processBiquads(lanes, static_cast<int32_t>(Count), n);
  }
};

// Sum/difference (shuffler) pair: left = F_sum(a + b) + F_diff(a - b),
// right = F_sum(a + b) - F_diff(a - b), both scaled by `gain`.
void Shuffler(const Stage& st, int32_t* a, int32_t* b, int32_t sumFir, int32_t differenceFir, int32_t gain) {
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
  // 80 Hz low-pass of the LFE, 80 Hz high-passes of L and R.
  st.Biquads({st.Lane(0, Lfe), st.Lane(1, L), st.Lane(2, R)});
  st.Add(L, R, Cen);  // not halved
  st.Subtract(L, R, Ls);
  st.Subtract(R, L, Rs);
  st.Biquads({st.Lane(8, Cen), st.Lane(9, Ls), st.Lane(10, Rs), st.Lane(6, L), st.Lane(7, R)});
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
  // The direct paths' first biquads and the bass low-pass.
  st.Biquads({st.Lane(11, s.DirectLeft), st.Lane(12, s.DirectRight), st.Lane(3, s.Bass)});
  st.Scale(s.Bass, g[kGainBass]);

  st.Scale(L, g[kGainFrontIn]);
  st.Scale(R, g[kGainFrontIn]);
  st.Scale(Cen, g[kGainCentreIn]);
  st.Scale(Ls, g[kGainSurroundIn]);
  st.Scale(Rs, g[kGainSurroundIn]);

  Shuffler(st, L, R, 0, 1, g[kGainFrontOut]);

  // Centre towards left (FIR 2) and right (FIR 3).
  int32_t* tmp = s.Scratch;
  st.Copy(Cen, tmp);
  st.Fir(2, Cen);
  st.Fir(3, tmp);
  st.Scale(Cen, g[kGainCentreOut]);
  st.Scale(tmp, g[kGainCentreOut]);
  st.Add(Cen, L, L);
  st.Add(tmp, R, R);

  Shuffler(st, Ls, Rs, 4, 5, g[kGainSurroundOut]);

  st.Scale(Lfe, 0);  // the LFE channel is silenced

  // out = g10 x T(shelf(out + surround) + direct + bass + Lfe), per side; the direct
  // paths' second biquads run with the shelves.
  st.Add(Ls, L, L);
  st.Add(Rs, R, R);
  st.Biquads({st.Lane(13, s.DirectLeft), st.Lane(14, s.DirectRight), st.Lane(4, L), st.Lane(5, R)});
  st.Add(s.DirectLeft, L, L);
  st.Add(s.Bass, L, L);
  st.Add(s.DirectRight, R, R);
  st.Add(s.Bass, R, R);
  st.Biquads({st.Lane(15, L), st.Lane(16, R)});
  st.Add(Lfe, L, L);
  st.Add(Lfe, R, R);
  st.Scale(L, g[kGainFinal]);
  st.Scale(R, g[kGainFinal]);
}

}  // namespace zq
