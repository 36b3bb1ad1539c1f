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

void ProcessBiquadStagesAvx2(const BiquadLane* first, int32_t firstCount, const FedLane* second, int32_t secondCount,
                             int32_t n) {
  ProcessBiquadStagesWith(kAvx2Kernels, first, firstCount, second, secondCount, n);
}

}  // namespace

const EffectKernels kAvx2Kernels = {
    "avx2",         ScaleBlockAvx2,          AddBlocksAvx2,         SubtractBlocksAvx2, ProcessFirAvx2, ProcessBiquadsAvx2,
    ProcessBiquadStagesAvx2, ProcessLimiterPairAvx2,
};

const EffectKernels kAvx512Kernels = {
    "avx512",        ScaleBlockAvx512,     AddBlocksAvx512,         SubtractBlocksAvx512,
    ProcessFirAvx512, ProcessBiquadsAvx512, ProcessBiquadStagesAvx512, ProcessLimiterPairAvx512,
};

}  // namespace zq
#endif
