#include "dspapi/process.h"

#include <algorithm>

#include "chain/processing_format.h"
#include "dspapi/components.h"
#include "dspapi/graph_fence.h"
#include "effect/block_words.h"
#include "effect/effect_kernels.h"
#include "transport/audio_dsp_comm.h"

namespace zq {
namespace {

void SimulationPath(AudioGraph* graph, int32_t* left, int32_t* right, int32_t n) {
  IAudioDspCommEx* transport = graph->Board.transport;
  ForEachBlock(n, EmptyBuffer::OnePass, [&](int32_t first, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      graph->StagingIn[2 * i] = left[first + i];
      graph->StagingIn[2 * i + 1] = right[first + i];
    }
    transport->ProcessAudio(graph->StagingIn, graph->StagingOut, static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      left[first + i] = graph->StagingOut[2 * i];
      right[first + i] = graph->StagingOut[2 * i + 1];
    }
  });
}

void DispatchInPieces(AudioGraph* graph, BufferList* buffers, StreamFormat* input, StreamFormat* output, int32_t n) {
  if (n <= kBlockFrames) {
    DispatchProcess(graph, 0, buffers, input, output);
    return;
  }
  // The component reads and writes as many channels as the output format names (up to
  // eight), so each piece carries that many channel pointers.
  const int32_t channelCount = std::clamp(output->ChannelCount, 2, 8);
  ForEachBlock(n, EmptyBuffer::Skipped, [&](int32_t first, int32_t count) {
    int32_t* channels[8] = {};
    for (int32_t c = 0; c < channelCount; ++c) channels[c] = buffers->Channels[c] + first;
    BufferList piece{channels};
    StreamFormat pieceInput = *input;
    StreamFormat pieceOutput = *output;
    pieceInput.FrameCount = count;
    pieceOutput.FrameCount = count;
    DispatchProcess(graph, 0, &piece, &pieceInput, &pieceOutput);
  });
}

// Every channel the call may touch has a buffer: the first two always, and as many as
// the formats name up to the eight the component reads and writes.
bool ChannelsPresent(const BufferList* buffers, const StreamFormat& input, const StreamFormat& output) {
  if (!buffers || !buffers->Channels) return false;
  const int32_t named = std::clamp(std::max(input.ChannelCount, output.ChannelCount), 2, 8);
  for (int32_t c = 0; c < named; ++c) {
    if (!buffers->Channels[c]) return false;
  }
  return true;
}

}  // namespace

void FinalStage(int32_t* samples, int32_t n) {
  constexpr int32_t kLargest = INT32_MAX >> kHeadroomShift;  // the last value that fits
  constexpr int32_t kSmallest = INT32_MIN >> kHeadroomShift;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t x = samples[i];
    if (x > kLargest) {
      samples[i] = INT32_MAX;
    } else if (x < kSmallest) {
      samples[i] = INT32_MIN;
    } else {
      samples[i] = x * (1 << kHeadroomShift);
    }
  }
}

void ProcessGraph(AudioGraph* graph, BufferList* buffers, StreamFormat* input, StreamFormat* output) {
  if (!graph || !input || !output) return;
  graph->InputFormat.FrameCount = input->FrameCount;
  graph->OutputFormat.FrameCount = output->FrameCount;

  ProcessFence fence(*graph);
  if (!fence.Entered()) return;
  // A missing buffer for a channel the formats name leaves every channel untouched.
  if (!ChannelsPresent(buffers, *input, *output)) return;
  const int32_t n = std::max(output->FrameCount, 0);
  int32_t* const left = buffers->Channels[0];
  int32_t* const right = buffers->Channels[1];

  if (graph->Board.platform == kPlatformIsst && graph->Board.transport && graph->Simulation) {
    SimulationPath(graph, left, right, n);
    return;
  }
  if (LoadShared(graph->BypassAll) || graph->Hardware) return;

  // The kernels of the active path, taken once for the block; a call of a few frames
  // (below one vector of words) scales in line, as the vector kernel would word by word.
  const auto kernel = ActiveKernels().scaleBlock;
  const auto scale = [kernel](int32_t* x, int32_t* y, int32_t count, int32_t gain) {
    if (count >= block_words::kInlineBelow) return kernel(x, y, count, gain);
    block_words::ScaleWords(x, y, count, gain);
  };
  if (LoadShared(graph->IsEnabled)) {
    const int32_t inputGain = LoadShared(graph->InputGain);
    scale(left, left, n, inputGain);
    scale(right, right, n, inputGain);
    DispatchInPieces(graph, buffers, input, output, n);
    const int32_t outputGain = LoadShared(graph->OutputGain);
    scale(left, left, n, outputGain);
    scale(right, right, n, outputGain);
  } else {
    if (!LoadShared(graph->NoBulkCut)) {
      const int32_t bulkCut = LoadShared(graph->BulkCut);
      scale(left, left, n, bulkCut);
      scale(right, right, n, bulkCut);
    }
    // No input gain on this path to carry the headroom's 0.25.
    TakeHeadroom(left, n);
    TakeHeadroom(right, n);
  }
  FinalStage(left, n);
  FinalStage(right, n);
}

}  // namespace zq
