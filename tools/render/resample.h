#pragma once
// Sample-rate conversion of whole files for the renderer, with libsoxr: the effect
// runs at 48 kHz only, so other rates are converted on the way in and out.
#include <cstdint>
#include <string>
#include <vector>

#include "wav_io.h"

namespace zq::render {

// Rates the renderer converts from and to.
constexpr int32_t kMinSampleRate = 8000, kMaxSampleRate = 384000;

// `input` converted to `rate` (every channel, same duration); a copy when the rates are
// equal. The result keeps the library's sample format (low 8 bits zero). False with
// `error` set for a rate out of range or a converter failure.
bool Resample(const Audio& input, int32_t rate, Audio& output, std::string& error);

// The same conversion block by block, for files too long to hold: the output has
// the same duration (the input's frames x rate ratio, rounded), aligned, without a
// start-up delay. Equal rates pass the words through.
class StreamResampler {
 public:
  StreamResampler(int32_t channels, int32_t fromRate, int32_t toRate);
  ~StreamResampler();
  StreamResampler(const StreamResampler&) = delete;
  StreamResampler& operator=(const StreamResampler&) = delete;

  // Converts `frames` interleaved frames and appends the frames that are ready to `out`;
  // `last` ends the stream and appends the rest. False with `error` on a failure.
  bool Process(const int32_t* in, size_t frames, bool last, std::vector<int32_t>& out, std::string& error);

 private:
  void* soxr_ = nullptr;
  int32_t channels_, fromRate_, toRate_;
  int64_t framesIn_ = 0, framesOut_ = 0;
  std::vector<int32_t> scratch_;
};

// The converter's name and quality, for the summary.
std::string ResamplerName();

}  // namespace zq::render
