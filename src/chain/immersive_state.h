#pragma once
// The state record of the immersive component (component type 0). The DSP module
// embeds the same record in its memory image, so its layout is the DSP's: the
// component header, then the body fields in this order, all buffers inside.
#include <cstddef>
#include <cstdint>

#include "chain/component_header.h"
#include "chain/processing_format.h"
#include "effect/biquad.h"
#include "effect/biquad_tables.h"
#include "effect/delay_line.h"
#include "effect/fir.h"
#include "effect/fir_tables.h"
#include "effect/limiter.h"

namespace zq {

constexpr int32_t kSpatialGainCount = 11;
constexpr int32_t kImmersiveFirTaps = 128;
constexpr int32_t kImmersiveChannelCount = 6;  // L, R, Cen, Lfe, Ls, Rs
constexpr int32_t kFirWorkWords = kImmersiveFirTaps - 1 + kBlockFrames + 1;

// Indexes of the channel buffers.
enum ImmersiveChannel : int32_t { kChanL, kChanR, kChanCen, kChanLfe, kChanLs, kChanRs };

// Spatial gains g0..g10 (Q2.29): where each acts in the virtualiser.
enum SpatialGain : int32_t {
  kGainDirectFirst,    // g0
  kGainDirectSecond,   // g1
  kGainBass,           // g2
  kGainFrontIn,        // g3
  kGainCentreIn,       // g4
  kGainSurroundIn,     // g5
  kGainFrontOut,       // g6
  kGainCentreOut,      // g7
  kGainSurroundOut,    // g8
  kGainUpmixIn,        // g9
  kGainFinal,          // g10
};

// The chain's biquads, by where each acts: the fixed set first (the built-in
// coefficient readings), then the tunable set (the equaliser's designs).
enum ChainBiquad : int32_t {
  kBiquadLfeLowPass,         // upmix: 80 Hz low-pass of the LFE
  kBiquadLeftHighPass,       // upmix: 80 Hz high-pass of L
  kBiquadRightHighPass,      // upmix: 80 Hz high-pass of R
  kBiquadBassLowPass,        // 80 Hz low-pass of the bass sum
  kBiquadLeftShelf,          // low shelf of out + surround, left
  kBiquadRightShelf,         // right
  kBiquadUpmixLeft,          // the first tunable section: L of the upmix
  kBiquadUpmixRight,         // R of the upmix
  kBiquadUpmixCentre,        // Cen = L + R
  kBiquadUpmixLeftSurround,  // Ls = L - R
  kBiquadUpmixRightSurround, // Rs = R - L
  kBiquadDirectLeftFirst,    // the direct paths' two sections each
  kBiquadDirectRightFirst,
  kBiquadDirectLeftSecond,
  kBiquadDirectRightSecond,
  kBiquadFinalLeft,          // the final pair
  kBiquadFinalRight,
  kImmersiveBiquadCount,
};
constexpr int32_t kFirstTunableBiquad = kBiquadUpmixLeft;
static_assert(kFirstTunableBiquad == kFixedBiquadCount && kImmersiveBiquadCount - kFirstTunableBiquad == kTunableBiquadCount,
              "the built-in tables fill the fixed and the tunable set");

// The slot of a tunable biquad in the tunable set (its design, its ParamId).
constexpr int32_t TunableSlot(ChainBiquad biquad) { return biquad - kFirstTunableBiquad; }

// The virtualiser's FIRs, in the order of the built-in tables.
enum ChainFir : int32_t {
  kFirFrontSum,           // L + R
  kFirFrontDifference,    // L - R
  kFirCentreToLeft,
  kFirCentreToRight,
  kFirSurroundSum,        // Ls + Rs
  kFirSurroundDifference, // Ls - Rs
  kImmersiveFirCount,
};
static_assert(kImmersiveFirCount == kFirTableCount);

struct ImmersiveState {
  // The header's type-own words: TypeOwn0 = lock immersive, TypeOwn1 = skip, TypeOwn2 = busy.
  Component Header;
  int32_t ImmersiveLevel;  // Q2.29, stored and forwarded only
  int32_t SpatialGains[kSpatialGainCount];
  int32_t ItuDelay;  // samples, at most kDelayLineWords
  LimiterParams LimiterParameters;
  Limiter Limiters[2];
  BiquadCoeffs BiquadCoefficients[kImmersiveBiquadCount];
  Biquad Biquads[kImmersiveBiquadCount];
  int32_t FirTaps[kImmersiveFirCount][kImmersiveFirTaps];
  int32_t FirHistories[kImmersiveFirCount][kImmersiveFirTaps];
  FirCoeffs FirCoefficientSets[kImmersiveFirCount];
  Fir Firs[kImmersiveFirCount];
  int32_t Channels[kImmersiveChannelCount][kBlockFrames];
  int32_t FirWork[kFirWorkWords];
  int32_t Scratch[kBlockFrames];
  int32_t DirectLeft[kBlockFrames];
  int32_t DirectRight[kBlockFrames];
  int32_t Bass[kBlockFrames];
  int32_t DelayLines[2][kDelayLineWords];
  int32_t Flag8;  // set by parameter code 8; nothing reads it
};

static_assert(offsetof(ImmersiveState, Header) == 0);
static_assert(kFirWorkWords == 640);

// The header's type-own words under their meaning for this type.
inline int32_t& LockImmersiveWord(ImmersiveState& s) { return s.Header.TypeOwn0; }
inline int32_t& SkipWord(ImmersiveState& s) { return s.Header.TypeOwn1; }
inline int32_t& BusyWord(ImmersiveState& s) { return s.Header.TypeOwn2; }

}  // namespace zq
