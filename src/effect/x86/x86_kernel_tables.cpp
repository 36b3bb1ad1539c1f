#include "effect/limiter_pair.h"
#include "effect/x86/x86_kernels.h"

#if ZQ_HAVE_X86_KERNELS
namespace zq {
namespace {

void ProcessLimiterPairAvx2(const LimiterLane& first, const LimiterLane& second, int32_t n) {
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
static_assert(Complete(kAvx2Kernels));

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
static_assert(Complete(kAvx512Kernels));

}  // namespace zq
#endif
