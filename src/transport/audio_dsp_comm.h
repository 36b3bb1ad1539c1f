#pragma once
// The DSP transport interface used by the board link, the parameterization thread,
// Process and the raw exports. Status results are HRESULT-style (0 success).
#include <cstdint>

namespace zq {

struct DBG_TRACE;

class IAudioDspCommEx {
 public:
  virtual ~IAudioDspCommEx() = default;
  virtual void SetLogTarget(DBG_TRACE* trace) = 0;
  virtual int32_t SetParameters(uint32_t paramId, const void* data, uint32_t size) = 0;
  virtual int32_t GetParameters(uint32_t paramId, void* output, uint32_t size) = 0;
  // Interleaved stereo frames of 32-bit samples.
  virtual int32_t ProcessAudio(const int32_t* input, int32_t* output, uint32_t frameCount) = 0;
};

}  // namespace zq
