#pragma once
// A transport that records ProcessAudio calls and answers each frame with its
// channels swapped, so a test sees that audio went through it.
#include <vector>

#include "transport/audio_dsp_comm.h"

namespace zq::test {

class SwappingTransport : public IAudioDspCommEx {
 public:
  void SetLogTarget(DBG_TRACE*) override {}
  int32_t SetParameters(uint32_t, const void*, uint32_t) override { return 0; }
  int32_t GetParameters(uint32_t, void*, uint32_t) override { return 0; }
  int32_t ProcessAudio(const int32_t* input, int32_t* output, uint32_t frames) override {
    calls.push_back(frames);
    for (uint32_t i = 0; i < frames; ++i) {
      output[2 * i] = input[2 * i + 1];
      output[2 * i + 1] = input[2 * i];
    }
    return 0;
  }
  std::vector<uint32_t> calls;
};

}  // namespace zq::test
