// A host with the two threads every real host has. The control thread creates the
// graph and the component, sends the settings, and changes the output gain while the
// audio thread calls ZQDSPAPI_Process block after block; the control thread frees the
// graph only after the audio thread has stopped. The audio thread measures the output
// peak before and after the change and the program prints both.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include <zqdspapi.h>

namespace {

constexpr int32_t kRate = 48000;
constexpr int32_t kBlock = 480;
constexpr int kSettleBlocks = 50;   // filters and limiter settle before a peak is taken
constexpr int kMeasureBlocks = 50;  // blocks measured in each phase

double Dbfs(double peak) { return peak > 0.0 ? 20.0 * std::log10(peak / 2147483648.0) : -200.0; }

// Parameter payloads are unaligned little-endian byte strings.
int32_t SetFloats(void* graph, int32_t code, const std::vector<float>& values) {
  std::vector<uint8_t> bytes(values.size() * 4);
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return ZQDSPAPI_SetParameter(graph, 0, code, 0, bytes.data(), static_cast<int32_t>(bytes.size()));
}

// What the two threads share besides the graph: the phase the control thread asks for
// and the blocks the audio thread has done in it.
struct Shared {
  std::atomic<int> phase{0};  // 0: first gain, 1: gain changed, 2: stop
  std::atomic<int> enteredPhase{0};  // the phase the audio thread counts blocks for
  std::atomic<int> blocksInPhase{0};
  double peaks[2] = {0.0, 0.0};  // written by the audio thread, read after join
};

// The audio thread: only ZQDSPAPI_Process on the graph, never a parameter call.
void AudioThread(void* graph, Shared& shared) {
  std::vector<int32_t> left(kBlock), right(kBlock);
  int32_t* channels[2] = {left.data(), right.data()};
  ZQBufferList buffers{channels};
  const double amplitude = 0.5 * 8388607.0;  // -6 dBFS
  int64_t frame = 0;
  int phase = 0;
  for (;;) {
    const int wanted = shared.phase.load();
    if (wanted == 2) return;
    if (wanted != phase) {
      phase = wanted;
      shared.blocksInPhase.store(0);
      shared.enteredPhase.store(phase);
    }
    for (int32_t i = 0; i < kBlock; ++i, ++frame) {
      const double x = amplitude * std::sin(2.0 * 3.14159265358979 * 1000.0 * static_cast<double>(frame) / kRate);
      left[i] = right[i] = static_cast<int32_t>(std::lround(x)) * 256;
    }
    ZQStreamFormat in{2, 0x3, kBlock, kRate, {}, {}};
    ZQStreamFormat out = in;
    ZQDSPAPI_Process(graph, &buffers, &in, &out);
    const int done = shared.blocksInPhase.load();
    if (done >= kSettleBlocks && done < kSettleBlocks + kMeasureBlocks) {
      for (int32_t i = 0; i < kBlock; ++i) {
        shared.peaks[phase] = std::max(shared.peaks[phase], std::fabs(static_cast<double>(left[i])));
        shared.peaks[phase] = std::max(shared.peaks[phase], std::fabs(static_cast<double>(right[i])));
      }
    }
    shared.blocksInPhase.store(done + 1);
  }
}

void WaitForBlocks(const Shared& shared, int phase, int blocks) {
  while (shared.enteredPhase.load() != phase || shared.blocksInPhase.load() < blocks) std::this_thread::yield();
}

}  // namespace

int main() {
  // Control thread: initialise, negotiate, create and configure before audio starts.
  void* graph = ZQDSPAPI_Initialize(0, "iSST", "", nullptr, nullptr, ZQDSPAPI_HOST_STANDALONE);
  if (!graph) {
    std::fprintf(stderr, "ZQDSPAPI_Initialize failed\n");
    return 1;
  }
  ZQStreamFormat input{2, 0x3, kBlock, kRate, {}, {}};
  ZQStreamFormat output = input;
  ZQDSPAPI_IsInputFormatSupported(graph, &input);
  ZQDSPAPI_IsOutputFormatSupported(graph, &output);
  ZQDSPAPI_SetIOFormat(graph, &input, &output);
  ZQDSPAPI_CreateComponent(graph, ZQ_COMPONENT_IMMERSIVE, 0, kRate, kRate);
  const uint8_t on = 1;
  if (SetFloats(graph, ZQ_IMMERSIVE_SPATIAL_GAINS, {0.5f, 0.5f, 0.7f, 1, 1, 1, 0.8f, 0.6f, 0.8f, 1, 0.7f}) != 44 ||
      SetFloats(graph, ZQ_IMMERSIVE_LIMITER, {-14.0f, 10.0f, 0.0f}) != 12 ||
      ZQDSPAPI_SetParameter(graph, 0, ZQ_IMMERSIVE_ENABLE, 0, &on, 1) != 1) {
    std::fprintf(stderr, "the component refused its settings\n");
    ZQDSPAPI_Free(graph);
    return 1;
  }

  Shared shared;
  std::thread audio(AudioThread, graph, std::ref(shared));

  // While audio runs, the control thread may set parameters: each is one word the
  // audio thread picks up at its next block. Output gain 0.5 is -6.02 dB.
  WaitForBlocks(shared, 0, kSettleBlocks + kMeasureBlocks);
  SetFloats(graph, ZQ_PARAM_OUTPUT_GAIN, {0.5f});
  shared.phase.store(1);
  WaitForBlocks(shared, 1, kSettleBlocks + kMeasureBlocks);
  shared.phase.store(2);
  audio.join();

  // No Process call can be running now: dispose and free.
  ZQDSPAPI_DisposeComponent(graph, ZQ_COMPONENT_IMMERSIVE, 0);
  ZQDSPAPI_Free(graph);

  std::printf("output peak at output gain 1.0: %.2f dBFS\n", Dbfs(shared.peaks[0]));
  std::printf("output peak at output gain 0.5: %.2f dBFS\n", Dbfs(shared.peaks[1]));
  std::printf("level change %.2f dB\n", Dbfs(shared.peaks[1]) - Dbfs(shared.peaks[0]));
  return 0;
}
