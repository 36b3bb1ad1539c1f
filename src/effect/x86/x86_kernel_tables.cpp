#include "effect/limiter_pair.h"
#include "effect/x86/x86_kernels.h"

#if ZQ_HAVE_X86_KERNELS
namespace zq {
namespace {

void ProcessLimiterPairAvx2(const LimiterLane& first, const LimiterLane& second, int32_t n) {
  ProcessLimiterPairStaged(first, second, n, LimiterTargetsAvx2);
}

void ProcessLimiterPairAvx512(const LimiterLane& first, const LimiterLane& second, int32_t n) {
  ProcessLimiterPairStaged(first, second, n, LimiterTargetsAvx512);
}

}  // namespace

const EffectKernels kAvx2Kernels = {
    "avx2", ScaleBlockAvx2, AddBlocksAvx2, SubtractBlocksAvx2, ProcessFirAvx2, ProcessBiquadsAvx2, ProcessLimiterPairAvx2,
};

const EffectKernels kAvx512Kernels = {
    "avx512",        ScaleBlockAvx512,     AddBlocksAvx512,         SubtractBlocksAvx512,
    ProcessFirAvx512, ProcessBiquadsAvx512, ProcessLimiterPairAvx512,
};

}  // namespace zq
#endif
