/*
 * Keeps one table of audio kernels active for the process and supplies the portable versions of
 * the grouped ones. While static objects are initialised, the processor's features are read first,
 * then a path is picked and its table published through two atomics. Callers fetch the table with
 * ActiveKernels and call through its pointers, so a later UseKernelPath affects only callers that
 * fetch it again. The two-stage biquad routine takes a table as argument, which lets one sequence
 * of steps run on any path's kernels.
 */
#include "effect/effect_kernels.h"

#include <atomic>
#include <cstring>
#include <string>

#include "effect/block_ops.h"
#include "effect/sample_helpers.h"
#include "effect/x86/x86_kernels.h"
#include "platform/cpu_features.h"

namespace zq {
namespace {

constexpr EffectKernels kPortableKernels = {
    .name = "portable",
    .scaleBlock = ScaleBlock,
    .addBlocks = AddBlocks,
    .subtractBlocks = SubtractBlocks,
    .processFir = ProcessFir,
    .processBiquads = ProcessBiquadsPortable,
    .processBiquadStages = ProcessBiquadStagesPortable,
    .processLimiterPair = ProcessLimiterPairPortable,
};
ZQ_CHECK_KERNEL_TABLE(kPortableKernels);

struct Availability {
  bool avx2;
  bool avx512;
};

Availability DetectAvailability() {
#if ZQ_HAVE_X86_KERNELS
  const platform::CpuFeatures features = platform::DetectCpuFeatures();
  return {features.avx2, features.avx512};
#else
  return {false, false};
#endif
}

// Must stay above g_chosen: statics in one source file are initialised in order of declaration,
// and choosing the path reads these flags.
const Availability g_available = DetectAvailability();

// Never returns null: a path that is not built in or not offered by the processor gets the
// portable table, so KernelsOf can dereference the result unchecked.
const EffectKernels* TableOf(KernelPath path) {
#if ZQ_HAVE_X86_KERNELS
  if (path == KernelPath::kAvx512 && g_available.avx512) return &kAvx512Kernels;
  if (path == KernelPath::kAvx2 && g_available.avx2) return &kAvx2Kernels;
#endif
  (void)path;
  return &kPortableKernels;
}

KernelPath BestPath() {
  if (g_available.avx512) return KernelPath::kAvx512;
  if (g_available.avx2) return KernelPath::kAvx2;
  return KernelPath::kPortable;
}

// The processor's best path, or the one a Linux test run asks for when the processor
// has it (an unknown or unavailable request keeps the best path).
KernelPath ChosenAtLoad() {
  const std::string requested = platform::RequestedKernelPath();
  for (KernelPath path : kAllKernelPaths) {
    if (requested == KernelPathName(path) && KernelPathAvailable(path)) return path;
  }
  return BestPath();
}

// Both atomics are constant-initialised, so a static initialiser elsewhere that runs before
// g_chosen already finds the portable table rather than a null pointer.
std::atomic<KernelPath> g_activePath{KernelPath::kPortable};
std::atomic<const EffectKernels*> g_active{&kPortableKernels};

// Chosen once, when the library is loaded; never on the audio thread.
[[maybe_unused]] const bool g_chosen = UseKernelPath(ChosenAtLoad());

}  // namespace

const EffectKernels& ActiveKernels() { return *g_active.load(std::memory_order_relaxed); }
KernelPath ActiveKernelPath() { return g_activePath.load(std::memory_order_relaxed); }

const EffectKernels& KernelsOf(KernelPath path) { return *TableOf(path); }

bool KernelPathAvailable(KernelPath path) {
  switch (path) {
    case KernelPath::kPortable: return true;
    case KernelPath::kAvx2: return g_available.avx2;
    case KernelPath::kAvx512: return g_available.avx512;
  }
  return false;
}

const char* KernelPathName(KernelPath path) {
  switch (path) {
    case KernelPath::kPortable: return "portable";
    case KernelPath::kAvx2: return "avx2";
    case KernelPath::kAvx512: return "avx512";
  }
  return "?";
}

bool UseKernelPath(KernelPath path) {
  // Refusing here matters because TableOf would quietly substitute the portable table, leaving
  // g_activePath naming a path that is not running.
  if (!KernelPathAvailable(path)) return false;
  g_activePath.store(path, std::memory_order_relaxed);
  g_active.store(TableOf(path), std::memory_order_relaxed);
  return true;
}

void ProcessBiquadsPortable(const BiquadLane* lanes, int32_t count, int32_t n) {
  for (int32_t l = 0; l < count; ++l) ProcessBiquad(*lanes[l].biquad, lanes[l].source, lanes[l].destination, n);
}

void ProcessBiquadStagesPortable(const BiquadLane* first, int32_t firstCount, const FedLane* second,
                                 int32_t secondCount, int32_t n) {
  // No recursion through the table: the shared routine calls only its processBiquads, addBlocks
  // and subtractBlocks entries.
  ProcessBiquadStagesWith(kPortableKernels, first, firstCount, second, secondCount, n);
}

// The from and with indices are not checked against firstCount; the caller must keep them in
// range.
void ProcessBiquadStagesWith(const EffectKernels& kernels, const BiquadLane* first, int32_t firstCount,
                             const FedLane* second, int32_t secondCount, int32_t n) {
  kernels.processBiquads(first, firstCount, n);
  // Every input first: a cascade in place changes its first-stage buffer only when its
  // section runs, after all inputs have been read.
  BiquadLane fed[kMostFedLanes];
  // With secondCount = 20, count is 16 and lanes 16 to 19 are skipped, their destinations
  // unwritten by this stage.
  const int32_t count = secondCount < kMostFedLanes ? secondCount : kMostFedLanes;
  for (int32_t j = 0; j < count; ++j) {
    const FedLane& lane = second[j];
    const int32_t* from = first[lane.from].destination;
    if (lane.with >= 0) {
      const int32_t* with = first[lane.with].destination;
      if (lane.subtract) {
        kernels.subtractBlocks(from, with, lane.destination, n);
      } else {
        kernels.addBlocks(from, with, lane.destination, n);
      }
    } else if (lane.destination != from && n > 0) {
      // A lane already in place needs no copy, and memcpy must not be given overlapping buffers;
      // the n > 0 test keeps a negative n from becoming a huge size_t.
      std::memcpy(lane.destination, from, sizeof(int32_t) * static_cast<size_t>(n));  // its low bits are never read
    }
    fed[j] = {lane.biquad, lane.destination, lane.destination};
  }
  kernels.processBiquads(fed, count, n);
}

void ProcessLimiterPairPortable(const LimiterLane& first, const LimiterLane& second, int32_t n) {
  ProcessLimiter(*first.limiter, first.buffer, n);
  ProcessLimiter(*second.limiter, second.buffer, n);
}

}  // namespace zq
