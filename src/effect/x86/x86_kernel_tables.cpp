#include "effect/limiter_pair.h"
#include "effect/x86/x86_kernels.h"

#if ZQ_HAVE_X86_KERNELS
namespace zq {
namespace {

// A 1-frame call runs the reference: with one sample there is no chunk to overlap with
// another, and the reference's two short scalar chains measured about 40 against 60 ns
// (from two frames on the vector kernel is as fast or faster).
void ProcessLimiterPairAvx2(const LimiterLane& first, const LimiterLane& second, int32_t n) {
  if (n == 1) return ProcessLimiterPairPortable(first, second, n);
  ProcessLimiterPairVector(first, second, n, LimiterTargetsAvx2);
}

void ProcessLimiterPairAvx512(const LimiterLane& first, const LimiterLane& second, int32_t n) {
  ProcessLimiterPairVector(first, second, n, LimiterTargetsAvx512);
}

}  // namespace

constexpr EffectKernels kAvx2Kernels = {
    .name = "avx2",
    .scaleBlock = ScaleBlockAvx2,
    .addBlocks = AddBlocksAvx2,
    .subtractBlocks = SubtractBlocksAvx2,
    .processFir = ProcessFirAvx2,
    .processBiquads = ProcessBiquadsAvx2,
    .processBiquadStages = ProcessBiquadStagesAvx2,
    .processLimiterPair = ProcessLimiterPairAvx2,
};
ZQ_CHECK_KERNEL_TABLE(kAvx2Kernels);

constexpr EffectKernels kAvx512Kernels = {
    .name = "avx512",
    .scaleBlock = ScaleBlockAvx512,
    .addBlocks = AddBlocksAvx512,
    .subtractBlocks = SubtractBlocksAvx512,
    .processFir = ProcessFirAvx512,
    .processBiquads = ProcessBiquadsAvx512,
    .processBiquadStages = ProcessBiquadStagesAvx512,
    .processLimiterPair = ProcessLimiterPairAvx512,
};
ZQ_CHECK_KERNEL_TABLE(kAvx512Kernels);

}  // namespace zq
#endif
