#pragma once
// Two-channel output limiter (feed-forward compressor with a hard knee).
//
//   |x| ─ envelope (attack A / release R) ─ log2 ─ x K1 (dB) ─ static curve ─ x K2 ─ 2^
//        └── gain smoothing (A / R) ── g ── x ── out
//
// Levels are dB relative to 2^29, the full-scale word after the chain's 12 dB headroom.
// Below the threshold the gain is the makeup; above it, S x level + O with the slope
// S = 1/ratio - 1 and the offset O = (1 - 1/ratio) x threshold + makeup.
#include <cstdint>

namespace zq {

// Words 0..17 are the DSP block (and wire format); each value is stored twice, one per
// lane of the DSP's pair arithmetic:
//   0,1 A << nc and 2,3 R << nc (Q29); 4,5 threshold and 6,7 makeup (dB, Q23);
//   8,9 S << ns (Q23); 10,11 O (dB, Q23); 12,13 K1 << 4 (dB per octave, Q23);
//   14,15 K2 << 8 (octaves per dB, Q23); 16 sh2 = 8 - ns; 17 sh1 = 2 - nc.
struct LimiterParams {
  int32_t Words[18];
  // The values the words came from (host record only; InitLimiterParams leaves them).
  float A, R, Threshold, Makeup, Slope, Offset;
  float Spare[2];
  float K1, K2;
};

constexpr int32_t kLimiterBlockWords = 18;

// One channel. Every pair holds the same value twice.
struct Limiter {
  LimiterParams* Params;
  int32_t Envelope[2];  // peak envelope, same scale as the sample words
  int32_t Gain[2];      // Q29 linear
  int32_t Spare[2];     // reset, otherwise unused
};

// The chain calls it with time constants 0.0005 s and 0.001 s.
void SetupLimiter(LimiterParams& params, double attackSeconds, double releaseSeconds, float thresholdDb,
                  float ratio, float makeupDb, double sampleRate);

// Normalises and stores the fixed-point words (A, R in Q29; the others in Q23).
void InitLimiterParams(LimiterParams& params, int32_t a, int32_t r, int32_t threshold, int32_t makeup,
                       int32_t slope, int32_t offset, int32_t k1, int32_t k2);

// The defaults loaded at init: A = 1.0 exactly, so envelope and gain hold their reset
// value 0 and the limiter outputs silence until real settings arrive.
void LoadLimiterDefaults(LimiterParams& params);

void ResetLimiter(Limiter& limiter);

// Limits n sample words in place.
void ProcessLimiter(Limiter& limiter, int32_t* buffer, int32_t n);

}  // namespace zq
