#pragma once
// Integrated loudness (ITU-R BS.1770, gated, as EBU R128 measures it) and true peak of
// a stream of samples, through libebur128. Engineers compare renders at equal loudness,
// which whole-file RMS does not give as soon as a preset changes the bass.
//
// The true peak's oversampling costs about as much as the render itself, so each meter
// measures on a thread of its own: Add hands the samples over (waiting only while a
// second of audio is still queued, so memory stays bounded) and Result waits for what
// was handed over.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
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
  Loudness Result();

 private:
  struct State;  // the library's, which its header declares without a name of its own
  struct Chunk {
    std::vector<int32_t> words;
    std::vector<short> shorts;
  };
  void Hand(Chunk chunk, int64_t frames);
  void Measure();

  State* state_ = nullptr;
  int32_t channels_ = 0;
  int64_t maxQueuedFrames_ = 0;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Chunk> queue_;
  int64_t queuedFrames_ = 0;
  bool busy_ = false, stopping_ = false;
  std::thread worker_;
};

}  // namespace zq::render
