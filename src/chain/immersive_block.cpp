#include "chain/immersive_block.h"

#include <algorithm>
#include <atomic>

#include "chain/immersive_render.h"

namespace zq {
namespace {

void RenderBlock(ImmersiveState& s, BufferList* buffers, const StreamFormat& input, const StreamFormat& output) {
  const bool runs = LoadShared(s.Header.Enabled) != 0 && input.SampleRate == kChainSampleRate &&
                    output.SampleRate == kChainSampleRate && input.ChannelCount >= 2;
  if (!runs || !buffers || !buffers->Channels) return;  // pass-through
  const int32_t m = output.ChannelCount;
  const int32_t n = std::max(output.FrameCount, 0);
  // Up to 8 channel pointers advance through a buffer longer than the work areas.
  int32_t* pieces[8] = {};
  const int32_t used = std::clamp(m, 2, 8);
  ForEachBlock(n, EmptyBuffer::Skipped, [&](int32_t first, int32_t count) {
    for (int32_t c = 0; c < used; ++c) pieces[c] = buffers->Channels[c] + first;
    ImmersiveRender(s, pieces, m, count);
  });
}

}  // namespace

bool BeginImmersiveBlock(ImmersiveState& s) {
  StoreShared(BusyWord(s), 1);
  return LoadShared(SkipWord(s)) == 0;
}

void RunImmersiveBlock(ImmersiveState& s, BufferList* buffers, const StreamFormat* input,
                       const StreamFormat* output) {
  // Taken with an exchange: a request raised while this block clears stays for the next.
  // The plain load first spares the block without a request a locked instruction.
  std::atomic_ref<int32_t> clearRequest(s.Header.ClearRequest);
  if (clearRequest.load(std::memory_order_relaxed) != 0 && clearRequest.exchange(0, std::memory_order_relaxed) != 0) {
    ImmersiveReset(s);
  }
  if (input && output) RenderBlock(s, buffers, *input, *output);
}

void EndImmersiveBlock(ImmersiveState& s) { StoreShared(BusyWord(s), 0); }

}  // namespace zq
