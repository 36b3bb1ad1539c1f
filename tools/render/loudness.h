#pragma once
// Integrated loudness (ITU-R BS.1770, gated, as EBU R128 measures it) and true peak of
// a stream of samples, through libebur128. Engineers compare renders at equal loudness,
// which whole-file RMS does not give as soon as a preset changes the bass.
#include <cstdint>
#include <optional>
#include <vector>

namespace zq::render {

struct Loudness {
  std::optional<double> integratedLufs;  // none when the gate leaves nothing (silence)
  double truePeakDbtp = 0;  // the largest of the channels'; -inf for silence
};

class LoudnessMeter {
 public:
  // `channels` in the renderer's layouts (channel_layout.h): the LFE is left out and the
  // surrounds weighted as the standard weights them.
  LoudnessMeter(int32_t channels, int32_t sampleRate);
  ~LoudnessMeter();
  LoudnessMeter(const LoudnessMeter&) = delete;
  LoudnessMeter& operator=(const LoudnessMeter&) = delete;

  void Add(const int32_t* interleaved, int64_t frames);  // words, full scale 2^31
  void AddShorts(const short* interleaved, int64_t frames);
  Loudness Result() const;

 private:
  struct State;  // the library's, which its header declares without a name of its own
  State* state_ = nullptr;
  int32_t channels_ = 0;
};

}  // namespace zq::render
