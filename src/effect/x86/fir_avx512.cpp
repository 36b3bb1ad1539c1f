// The FIR with AVX-512: 16 outputs per vector pair. The even outputs i, i+2, .., i+14
// sit in the 64-bit lanes of one accumulator, the odd ones in another; a 16-word load
// of the staged values at i - k puts x[i + 2j - k] in the low half of lane j, which is
// what VPMULDQ multiplies (24 x 24 bits, exact in 64), so each load serves both
// accumulators one tap apart. The sums are exact; the rounding is ProcessFir's.
#include "effect/x86/avx512_helpers.h"
#include "effect/x86/fir_staging.h"
#include "effect/x86/x86_kernels.h"

namespace zq {
namespace {

// G groups of 16 outputs from i on; x = work + keep. The taps run in two halves side
// by side (k and k + used / 2 in one step), each half with its own accumulators: a
// step then carries four multiplies per group, which keeps the multipliers busy in
// the one- and two-group calls of a short block as well. used is a multiple of 4.
template <int G>
ZQ_TARGET_AVX512 void Convolve(const int32_t* x, const int64_t* h, int32_t used, int32_t i, __m128i s,
                               int32_t* destination) {
  const int32_t half = used / 2;
  __m512i even[2][G], odd[2][G], previous[2][G];
  ZQ_UNROLL for (int part = 0; part < 2; ++part) {
    ZQ_UNROLL for (int g = 0; g < G; ++g) {
      even[part][g] = _mm512_setzero_si512();
      odd[part][g] = _mm512_setzero_si512();
      // Word 15 (x[i + 16g + 16 - part x half]) may lie beyond the block; its lane half
      // is never used.
      previous[part][g] = _mm512_maskz_loadu_epi32(0x7fff, x + i + 16 * g + 1 - part * half);
    }
  }
  for (int32_t k = 0; k < half; ++k) {
    ZQ_UNROLL for (int part = 0; part < 2; ++part) {
      const __m512i tap = _mm512_set1_epi64(h[k + part * half]);
      ZQ_UNROLL for (int g = 0; g < G; ++g) {
        const __m512i current = _mm512_loadu_si512(x + i + 16 * g - k - part * half);
        odd[part][g] = _mm512_add_epi64(odd[part][g], _mm512_mul_epi32(previous[part][g], tap));
        even[part][g] = _mm512_add_epi64(even[part][g], _mm512_mul_epi32(current, tap));
        previous[part][g] = current;
      }
    }
  }
  ZQ_UNROLL for (int g = 0; g < G; ++g) {
    const __m512i evenSum = _mm512_add_epi64(even[0][g], even[1][g]);
    const __m512i oddSum = _mm512_add_epi64(odd[0][g], odd[1][g]);
    _mm512_storeu_si512(destination + i + 16 * g, avx512::Round24Words(evenSum, oddSum, s));
  }
}

// h[k] = the k-th tap in natural order (the DSP layout swaps each pair) >> 8, eight at a time:
// a pair swap, the shift and the widening. used is a multiple of 4.
ZQ_TARGET_AVX512 void NaturalTaps(const int32_t* taps, int32_t used, int64_t* h) {
  int32_t k = 0;
  for (; k + 8 <= used; k += 8) {
    const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps + k));
    const __m256i swapped = _mm256_shuffle_epi32(words, _MM_SHUFFLE(2, 3, 0, 1));
    _mm512_storeu_si512(h + k, _mm512_cvtepi32_epi64(_mm256_srai_epi32(swapped, 8)));
  }
  if (k < used) {
    const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(taps + k));
    const __m128i swapped = _mm_shuffle_epi32(words, _MM_SHUFFLE(2, 3, 0, 1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(h + k), _mm256_cvtepi32_epi64(_mm_srai_epi32(swapped, 8)));
  }
}

// r[j] = h[used - 1 - j]: the natural taps >> 8, last first, straight from the DSP
// layout (word w holds h[w ^ 1]). used is a multiple of 4.
ZQ_TARGET_AVX512 void ReversedTaps(const int32_t* taps, int32_t used, int64_t* r) {
  const __m256i order = _mm256_setr_epi32(6, 7, 4, 5, 2, 3, 0, 1);
  int32_t j = 0;
  for (; j + 8 <= used; j += 8) {
    const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps + used - 8 - j));
    const __m256i reversed = _mm256_permutevar8x32_epi32(words, order);
    _mm512_storeu_si512(r + j, _mm512_cvtepi32_epi64(_mm256_srai_epi32(reversed, 8)));
  }
  if (j < used) {  // the first four taps
    const __m128i reversed = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(taps)), _MM_SHUFFLE(1, 0, 3, 2));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(r + j), _mm256_cvtepi32_epi64(_mm_srai_epi32(reversed, 8)));
  }
}

// destination[j] = source[j] >> 8 (or << 8) for n words. The words after the last full
// vector go one by one when the source was stored just before (the caller's block: a
// masked load of them would wait for those stores to retire instead of taking their
// values), and as one masked vector when it was stored long before (`Settled`: the
// history, or the work area staged at the start of the call).
template <bool Up, bool Settled>
ZQ_TARGET_AVX512 void ShiftWords(const int32_t* source, int32_t* destination, int32_t n) {
  int32_t j = 0;
  for (; j + 16 <= n; j += 16) {
    const __m512i words = _mm512_loadu_si512(source + j);
    _mm512_storeu_si512(destination + j, Up ? _mm512_slli_epi32(words, 8) : _mm512_srai_epi32(words, 8));
  }
  if (Settled && j < n) {
    const __mmask16 rest = static_cast<__mmask16>((1u << (n - j)) - 1);
    const __m512i words = _mm512_maskz_loadu_epi32(rest, source + j);
    _mm512_mask_storeu_epi32(destination + j, rest, Up ? _mm512_slli_epi32(words, 8) : _mm512_srai_epi32(words, 8));
    return;
  }
  for (; j < n; ++j) {
    destination[j] = Up ? static_cast<int32_t>(static_cast<uint32_t>(source[j]) << 8) : source[j] >> 8;
  }
}

// destination[j] = source[j] for n words, destination below source (overlap allowed):
// each load lies beyond every word stored before it, the last one masked.
ZQ_TARGET_AVX512 void CopyForward(const int32_t* source, int32_t* destination, int32_t n) {
  int32_t j = 0;
  for (; j + 16 <= n; j += 16) _mm512_storeu_si512(destination + j, _mm512_loadu_si512(source + j));
  if (j < n) {
    const __mmask16 rest = static_cast<__mmask16>((1u << (n - j)) - 1);
    _mm512_mask_storeu_epi32(destination + j, rest, _mm512_maskz_loadu_epi32(rest, source + j));
  }
}

// One output from the staged values with the taps reversed (r[j] = h[used - 1 - j]), so
// that both run forward: x[i - used + 1 .. i] against r[0 .. used - 1]. The sum is
// exact, so its order does not matter.
ZQ_TARGET_AVX512 int32_t Output(const int32_t* x, const int64_t* r, int32_t used, int32_t i, int32_t s) {
  const int32_t* first = x + i - used + 1;
  __m512i acc = _mm512_setzero_si512();
  int32_t j = 0;
  for (; j + 8 <= used; j += 8) {
    const __m512i inputs = _mm512_cvtepi32_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + j)));
    acc = _mm512_add_epi64(acc, _mm512_mul_epi32(inputs, _mm512_loadu_si512(r + j)));
  }
  if (j < used) {  // four left
    const __m256i inputs = _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first + j)));
    const __m256i products = _mm256_mul_epi32(inputs, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + j)));
    acc = _mm512_add_epi64(acc, _mm512_zextsi256_si512(products));
  }
  return fir_staging::RoundedWord(_mm512_reduce_add_epi64(acc), s);
}

// The lowest `count` of 16 lanes (none for count <= 0, all from 16 on).
inline __mmask16 Lowest(int32_t count) {
  return count <= 0 ? __mmask16(0) : (count >= 16 ? __mmask16(0xffff) : static_cast<__mmask16>((1u << count) - 1));
}

// Lanes first .. last - 1 of 16 (clamped).
inline __mmask16 Between(int32_t first, int32_t last) {
  return static_cast<__mmask16>(Lowest(last) & ~Lowest(first));
}

// The taps of chunk c (k = 16c .. 16c + 15) reversed: lane m holds h[16c + 15 - m] >> 8,
// read straight from the DSP layout (word w holds h[w ^ 1]); taps from `used` on are 0.
ZQ_TARGET_AVX512 inline __m512i ReversedChunk(const int32_t* taps, int32_t used, int32_t c) {
  const __m512i order = _mm512_setr_epi32(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
  const __m512i words = _mm512_maskz_loadu_epi32(Lowest(used - 16 * c), taps + 16 * c);
  return _mm512_permutexvar_epi32(order, _mm512_srai_epi32(words, 8));
}

// The products of chunk c of output i: taps 16c + 15 .. 16c (reversed, r, and its odd
// halves ro) against x[i - 16c - 15 .. i - 16c] (lane m holds x[i - 16c - 15 + m]):
// history word keep + j for j below 0, the block's word j from 0 on (only in chunk 0).
// History words before the first hold inputs no tap reaches; they are not read.
ZQ_TARGET_AVX512 inline __m512i ChunkProducts(const int32_t* history, int32_t keep, __m512i block, int32_t i,
                                              int32_t c, __m512i r, __m512i ro) {
  const int32_t first = i - 16 * c - 15;
  __m512i x = _mm512_maskz_loadu_epi32(Between(-keep - first, -first), history + keep + first);
  if (c == 0) {
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i at = _mm512_add_epi32(lanes, _mm512_set1_epi32(first));
    x = _mm512_mask_permutexvar_epi32(x, static_cast<__mmask16>(~Lowest(-first)), at, block);
  }
  x = _mm512_srai_epi32(x, 8);
  return _mm512_add_epi64(_mm512_mul_epi32(x, r), _mm512_mul_epi32(_mm512_srli_epi64(x, 32), ro));
}

// A call of fewer than 16 frames (no 16-wide group): nothing is staged. The block's
// words are taken into a vector through general registers (the previous kernel has just
// stored them; a wide load would wait for those stores), the older inputs are loaded
// from the history where they lie, and the taps are reversed in registers, 16 at a
// time, so that inputs and taps both run forward. The 32-bit lanes are multiplied in
// their even and odd halves (VPMULDQ); the sums are exact, so their order does not
// matter, and the chunks are summed last first: only chunk 0 holds the block's words,
// so the others' sum is ready before those words arrive and the new samples reach the
// output through one addition rather than one per chunk.
ZQ_TARGET_AVX512 void ShortCall(Fir& fir, const int32_t* source, int32_t* destination, int32_t n, int32_t keep,
                                int32_t used, int32_t s) {
  const int32_t chunks = (used + 15) / 16;
  __m512i block = _mm512_setzero_si512();  // word j: source[j]
  for (int32_t j = 0; j < n; ++j) block = _mm512_mask_set1_epi32(block, static_cast<__mmask16>(1u << j), source[j]);
  if (n == 1) {  // one output: its sum stays in a register
    __m512i acc = _mm512_setzero_si512();
    for (int32_t c = chunks - 1; c >= 0; --c) {
      const __m512i r = ReversedChunk(fir.Coeffs->Taps, used, c);
      acc = _mm512_add_epi64(acc, ChunkProducts(fir.History, keep, block, 0, c, r, _mm512_srli_epi64(r, 32)));
    }
    destination[0] = fir_staging::RoundedWord(_mm512_reduce_add_epi64(acc), s);
  } else {
    __m512i acc[16];
    for (int32_t i = 0; i < n; ++i) acc[i] = _mm512_setzero_si512();
    for (int32_t c = chunks - 1; c >= 0; --c) {
      const __m512i r = ReversedChunk(fir.Coeffs->Taps, used, c), ro = _mm512_srli_epi64(r, 32);
      for (int32_t i = 0; i < n; ++i) acc[i] = _mm512_add_epi64(acc[i], ChunkProducts(fir.History, keep, block, i, c, r, ro));
    }
    for (int32_t i = 0; i < n; ++i) destination[i] = fir_staging::RoundedWord(_mm512_reduce_add_epi64(acc[i]), s);
  }
  // The history becomes the last keep inputs: old words carried as they were, then the
  // block's last min(n, keep) samples with their low 8 bits cleared.
  const int32_t carried = keep > n ? keep - n : 0;
  CopyForward(fir.History + n, fir.History, carried);
  const int32_t fresh = keep - carried;
  const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512i last = _mm512_permutexvar_epi32(_mm512_add_epi32(lanes, _mm512_set1_epi32(n - fresh)), block);
  _mm512_mask_storeu_epi32(fir.History + carried, Lowest(fresh), _mm512_and_si512(last, _mm512_set1_epi32(~0xff)));
}

}  // namespace

ZQ_TARGET_AVX512 void ProcessFirAvx512(Fir& fir, const int32_t* source, int32_t* destination, int32_t n,
                                       int32_t* work) {
  fir_staging::CallShape shape;
  if (!fir_staging::Begin(fir, source, destination, n, work, shape)) return;
  const FirCoeffs& coeffs = *fir.Coeffs;
  const int32_t keep = shape.keep, used = shape.used, s = shape.shift;
  if (n < 16) {
    ShortCall(fir, source, destination, n, keep, used, s);
    return;
  }
  // The set-up is vector code too (it weighs in calls of a few dozen frames): the taps,
  // the history and the outputs the 16-wide groups leave over.
  ShiftWords<false, true>(fir.History, work, keep);
  ShiftWords<false, false>(source, work + keep, n);  // source may be destination: staged before any output

  const int32_t* x = work + keep;
  const __m128i count = _mm_cvtsi32_si128(s);
  int32_t i = 0;
  int64_t h[kMaxFirTableEntries];
  NaturalTaps(coeffs.Taps, used, h);
  for (; i + 64 <= n; i += 64) Convolve<4>(x, h, used, i, count, destination);
  if (i + 32 <= n) {
    Convolve<2>(x, h, used, i, count, destination);
    i += 32;
  }
  if (i + 16 <= n) {
    Convolve<1>(x, h, used, i, count, destination);
    i += 16;
  }
  if (i < n) {
    int64_t reversed[kMaxFirTableEntries];
    ReversedTaps(coeffs.Taps, used, reversed);
    for (; i < n; ++i) destination[i] = Output(x, reversed, used, i, s);
  }
  // The history becomes the last keep inputs: old words carried as they were, the
  // block's samples with their low 8 bits cleared.
  const int32_t carried = keep > n ? keep - n : 0;
  CopyForward(fir.History + n, fir.History, carried);
  ShiftWords<true, true>(work + n + carried, fir.History + carried, keep - carried);
}

}  // namespace zq
