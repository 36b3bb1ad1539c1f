#pragma once
// What the chain is built for, shared by the host's Process, the simulation path and
// the DSP module: the one sample rate, the largest block, how a longer buffer is cut
// into blocks, and the headroom the chain runs with.
#include <algorithm>
#include <cstdint>

namespace zq {

// Every filter design, FIR table and default of the chain is made for 48 kHz; at any
// other rate the chain passes the audio through rather than play it at wrong corners.
constexpr int32_t kChainSampleRate = 48000;

// The largest block one pass of the chain (and the DSP module) processes: the DSP's
// work areas, the chain's channel buffers and the simulation's staging buffers are
// this long, so the state record stays fixed in size and a period never allocates.
constexpr int32_t kBlockFrames = 512;

// Whether a buffer of no frames still makes one (empty) pass: the DSP module and the
// simulation path count every buffer they are handed, the chain has nothing to do.
enum class EmptyBuffer { Skipped, OnePass };

// Runs `pass(first, count)` over n frames in blocks of at most kBlockFrames, in order.
template <typename Pass>
void ForEachBlock(int32_t n, EmptyBuffer empty, Pass&& pass) {
  if (n <= 0) {
    if (empty == EmptyBuffer::OnePass) pass(0, 0);
    return;
  }
  for (int32_t first = 0; first < n; first += kBlockFrames) pass(first, std::min(n - first, kBlockFrames));
}

// The chain runs with 12 dB of headroom, so that its filters' gain above unity and the
// sum of the virtual speakers do not clip before the limiter: a full-scale input
// reaches it as plus or minus 2^29 and the limiter measures against that. The input
// gain word carries the factor 0.25; a path without an input gain shifts by this
// instead; the final stage (or the module's default output level) multiplies by 4.
constexpr int32_t kHeadroomShift = 2;
constexpr double kHeadroomGain = 0.25;  // 2^-kHeadroomShift
static_assert(kHeadroomGain * (1 << kHeadroomShift) == 1.0);

// The headroom on a path that has no input gain of its own.
inline void TakeHeadroom(int32_t* samples, int32_t n) {
  for (int32_t i = 0; i < n; ++i) samples[i] >>= kHeadroomShift;
}

}  // namespace zq
