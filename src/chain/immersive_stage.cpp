#include "chain/immersive_stage.h"

#include <cstring>

#include "effect/block_ops.h"
#include "effect/delay_line.h"
#include "effect/sample_helpers.h"

// Every step below is a whole-block primitive in the 24-bit sample format: ScaleBlock by
// a Q2.29 gain word, Add/SubtractBlocks with the DSP's wrap-around (no saturation),
// biquads and FIRs in place. The order of the steps is the DSP's and is kept exactly,
// because the wrap-around and the rounding of each step make it observable.

namespace zq {
namespace {

void Copy(const int32_t* source, int32_t* destination, int32_t n) {
  std::memcpy(destination, source, sizeof(int32_t) * static_cast<size_t>(n));
}

void Scale(int32_t* x, int32_t n, int32_t gain) { ScaleBlock(x, x, n, gain); }

void RunBiquad(ImmersiveState& s, int32_t index, int32_t* x, int32_t n) { ProcessBiquad(s.Biquads[index], x, x, n); }

void RunFir(ImmersiveState& s, int32_t index, int32_t* x, int32_t n) { ProcessFir(s.Firs[index], x, x, n, s.FirWork); }

// Sum/difference (shuffler) pair: left = F_sum(a + b) + F_diff(a - b),
// right = F_sum(a + b) - F_diff(a - b), both scaled by `gain`.
void Shuffler(ImmersiveState& s, int32_t* a, int32_t* b, int32_t sumFir, int32_t differenceFir, int32_t gain,
              int32_t n) {
  int32_t* tmp = s.Scratch;
  Copy(a, tmp, n);
  AddBlocks(b, a, a, n);
  SubtractBlocks(tmp, b, tmp, n);
  RunFir(s, sumFir, a, n);
  RunFir(s, differenceFir, tmp, n);
  Copy(a, b, n);
  AddBlocks(tmp, a, a, n);
  SubtractBlocks(b, tmp, b, n);
  Scale(a, n, gain);
  Scale(b, n, gain);
}

// Direct path of one side: (front + Cen + surround) x g0 x g1, delayed by the ITU delay
// to meet the FIRs' peak, then two tunable biquads.
void DirectPath(ImmersiveState& s, const int32_t* front, const int32_t* surround, int32_t* direct, int32_t* line,
                int32_t firstBiquad, int32_t secondBiquad, int32_t n) {
  AddBlocks(front, s.Channels[kChanCen], direct, n);
  AddBlocks(direct, surround, direct, n);
  Scale(direct, n, s.SpatialGains[kGainDirectFirst]);
  Scale(direct, n, s.SpatialGains[kGainDirectSecond]);
  int32_t delay = s.ItuDelay;  // the line holds 128 words; a larger value would overrun it
  if (delay < 0) delay = 0;
  if (delay > kDelayLineWords) delay = kDelayLineWords;
  DelayBlock(direct, s.Scratch, delay, n, line);
  RunBiquad(s, firstBiquad, direct, n);
  RunBiquad(s, secondBiquad, direct, n);
}

// out = g10 x T(shelf(out + surround) + direct + bass + Lfe).
void FinalMix(ImmersiveState& s, int32_t* out, const int32_t* surround, const int32_t* direct, int32_t shelfBiquad,
              int32_t tunableBiquad, int32_t n) {
  AddBlocks(surround, out, out, n);
  RunBiquad(s, shelfBiquad, out, n);
  AddBlocks(direct, out, out, n);
  AddBlocks(s.Bass, out, out, n);
  RunBiquad(s, tunableBiquad, out, n);
  AddBlocks(s.Channels[kChanLfe], out, out, n);
  Scale(out, n, s.SpatialGains[kGainFinal]);
}

}  // namespace

void UpmixStereo(ImmersiveState& s, int32_t n) {
  int32_t* L = s.Channels[kChanL];
  int32_t* R = s.Channels[kChanR];
  int32_t* Cen = s.Channels[kChanCen];
  int32_t* Lfe = s.Channels[kChanLfe];
  int32_t* Ls = s.Channels[kChanLs];
  int32_t* Rs = s.Channels[kChanRs];
  const int32_t g9 = s.SpatialGains[kGainUpmixIn];
  Scale(L, n, g9);
  Scale(R, n, g9);
  AddBlocks(L, R, Lfe, n);
  RunBiquad(s, 0, Lfe, n);  // 80 Hz low-pass
  RunBiquad(s, 1, L, n);    // 80 Hz high-passes
  RunBiquad(s, 2, R, n);
  AddBlocks(L, R, Cen, n);  // not halved
  RunBiquad(s, 8, Cen, n);
  SubtractBlocks(L, R, Ls, n);
  RunBiquad(s, 9, Ls, n);
  SubtractBlocks(R, L, Rs, n);
  RunBiquad(s, 10, Rs, n);
  RunBiquad(s, 6, L, n);
  RunBiquad(s, 7, R, n);
}

void RenderVirtual(ImmersiveState& s, int32_t n) {
  int32_t* L = s.Channels[kChanL];
  int32_t* R = s.Channels[kChanR];
  int32_t* Cen = s.Channels[kChanCen];
  int32_t* Lfe = s.Channels[kChanLfe];
  int32_t* Ls = s.Channels[kChanLs];
  int32_t* Rs = s.Channels[kChanRs];
  const int32_t* g = s.SpatialGains;

  DirectPath(s, L, Ls, s.DirectLeft, s.DelayLines[0], 11, 13, n);
  DirectPath(s, R, Rs, s.DirectRight, s.DelayLines[1], 12, 14, n);

  // Bass: LP80(L + R + Cen + Ls + Rs) x g2; the LFE channel is not part of it.
  AddBlocks(L, R, s.Bass, n);
  AddBlocks(s.Bass, Cen, s.Bass, n);
  AddBlocks(s.Bass, Ls, s.Bass, n);
  AddBlocks(s.Bass, Rs, s.Bass, n);
  RunBiquad(s, 3, s.Bass, n);
  Scale(s.Bass, n, g[kGainBass]);

  Scale(L, n, g[kGainFrontIn]);
  Scale(R, n, g[kGainFrontIn]);
  Scale(Cen, n, g[kGainCentreIn]);
  Scale(Ls, n, g[kGainSurroundIn]);
  Scale(Rs, n, g[kGainSurroundIn]);

  Shuffler(s, L, R, 0, 1, g[kGainFrontOut], n);

  // Centre towards left (FIR 2) and right (FIR 3).
  int32_t* tmp = s.Scratch;
  Copy(Cen, tmp, n);
  RunFir(s, 2, Cen, n);
  RunFir(s, 3, tmp, n);
  Scale(Cen, n, g[kGainCentreOut]);
  Scale(tmp, n, g[kGainCentreOut]);
  AddBlocks(Cen, L, L, n);
  AddBlocks(tmp, R, R, n);

  Shuffler(s, Ls, Rs, 4, 5, g[kGainSurroundOut], n);

  Scale(Lfe, n, 0);  // the LFE channel is silenced

  FinalMix(s, L, Ls, s.DirectLeft, 4, 15, n);
  FinalMix(s, R, Rs, s.DirectRight, 5, 16, n);
}

}  // namespace zq
