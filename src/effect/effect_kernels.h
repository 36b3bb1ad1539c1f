#pragma once
// The block kernels the audio path runs, as one table per instruction-set path.
//
// The portable table holds the reference kernels (block_ops, fir, biquad, limiter);
// the AVX2 and AVX-512 tables hold equivalents that give the same words bit for bit.
// One table is chosen at load from the processor's features (a Linux test run may ask
// for a path with ZQ_KERNEL_PATH); callers take the active table once per block.
#include <cstdint>

#include "effect/biquad.h"
#include "effect/fir.h"
#include "effect/limiter.h"

namespace zq {

enum class KernelPath : int32_t { kPortable, kAvx2, kAvx512 };
constexpr KernelPath kAllKernelPaths[] = {KernelPath::kPortable, KernelPath::kAvx2, KernelPath::kAvx512};

// One independent biquad stream: the section and its n input and output samples
// (in place allowed). The streams of one call share no buffer and no section.
struct BiquadLane {
  Biquad* biquad;
  const int32_t* source;
  int32_t* destination;
};

// A section of the second stage of a two-stage lane group: its input is the output of
// first-stage lane `from`, plus or minus (`subtract`) that of lane `with` when `with`
// is not negative, as AddBlocks / SubtractBlocks form it (24-bit words, wrapping); its
// output goes to `destination`. A destination is a buffer no first-stage lane reads,
// or the destination of first-stage lane `from` when `with` is negative (a cascade in
// place).
constexpr int32_t kMostFedLanes = 16;

struct FedLane {
  Biquad* biquad;
  int32_t from;
  int32_t with;
  bool subtract;
  int32_t* destination;
};

// One limiter channel over its buffer, in place.
struct LimiterLane {
  Limiter* limiter;
  int32_t* buffer;
};

struct EffectKernels {
  const char* name;
  void (*scaleBlock)(const int32_t* x, int32_t* y, int32_t n, int32_t gain);
  void (*addBlocks)(const int32_t* a, const int32_t* b, int32_t* out, int32_t n);
  void (*subtractBlocks)(const int32_t* a, const int32_t* b, int32_t* out, int32_t n);
  void (*processFir)(Fir& fir, const int32_t* source, int32_t* destination, int32_t n, int32_t* work);
  // As ProcessBiquad on every lane, in lane order.
  void (*processBiquads)(const BiquadLane* lanes, int32_t count, int32_t n);
  // Two dependent lane groups: processBiquads on the first, the second stage's inputs
  // formed from its outputs (FedLane), then processBiquads on the second stage in place.
  // At most kMostFedLanes second-stage lanes (more are not run).
  void (*processBiquadStages)(const BiquadLane* first, int32_t firstCount, const FedLane* second, int32_t secondCount,
                              int32_t n);
  // As ProcessLimiter on each of the two lanes.
  void (*processLimiterPair)(const LimiterLane& first, const LimiterLane& second, int32_t n);
};

// Every entry filled. Each table is written with designated initialisers, so that an
// entry under another's name reads wrong at once; an entry left out would be a null
// kernel, which this finds: at compile time beside each table (below), and in the
// kernel tests, which also run in the sanitized builds.
constexpr bool Complete(const EffectKernels& k) {
  return k.name && k.scaleBlock && k.addBlocks && k.subtractBlocks && k.processFir && k.processBiquads &&
         k.processBiquadStages && k.processLimiterPair;
}

// g++'s UndefinedBehaviorSanitizer keeps null checks on function addresses, so there a
// function's address is no constant and the check cannot run at compile time; the
// other builds compile the same tables and check them.
#if defined(ZQ_SANITIZED)
#define ZQ_CHECK_KERNEL_TABLE(table) static_assert(sizeof(table) == sizeof(EffectKernels))
#else
#define ZQ_CHECK_KERNEL_TABLE(table) static_assert(Complete(table))
#endif

// The table of the active path: a relaxed load of one pointer.
const EffectKernels& ActiveKernels();
KernelPath ActiveKernelPath();

// The table of a path the processor offers; the portable one otherwise.
const EffectKernels& KernelsOf(KernelPath path);
bool KernelPathAvailable(KernelPath path);
const char* KernelPathName(KernelPath path);

// Makes `path` the active one (tests and benchmarks compare the paths this way). A path
// the processor lacks is refused: false, nothing changes.
bool UseKernelPath(KernelPath path);

// The portable kernels that have no single reference function.
void ProcessBiquadsPortable(const BiquadLane* lanes, int32_t count, int32_t n);
void ProcessBiquadStagesPortable(const BiquadLane* first, int32_t firstCount, const FedLane* second,
                                 int32_t secondCount, int32_t n);

// processBiquadStages as the three steps it stands for, with a table's own kernels (the
// reference, and the vector paths' answer to shapes their fused kernel does not take).
void ProcessBiquadStagesWith(const EffectKernels& kernels, const BiquadLane* first, int32_t firstCount,
                             const FedLane* second, int32_t secondCount, int32_t n);
void ProcessLimiterPairPortable(const LimiterLane& first, const LimiterLane& second, int32_t n);

}  // namespace zq
