#pragma once
// The live engine's input: a reader thread (never the audio thread) reads the file
// through the renderer's reader and rate converter, keeps its front pair at 48 kHz and
// publishes it a 10 ms block at a time into a ring of a bounded read-ahead, round and
// round. The audio thread only takes blocks from the ring, so an engine holds the same
// whatever the file's length.
//
// The loop is seamless: each pass converts the whole file (the converter flushed at the
// end, a fresh one from the start) and the next pass's first frame follows the last
// one's final frame in the same block, so the seam is the file's end followed by its start.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "block_ring.h"
#include "live_block.h"
#include "resample.h"
#include "sound_stream.h"

namespace zq::live {

struct InputBlock {
  int32_t words[2 * kBlockFrames];  // interleaved stereo words at 48 kHz
};

// 128 blocks: 1.28 s read ahead, 480 KiB, the most the reader keeps converted for the
// audio thread. A reader stalled for longer starves the audio thread of blocks.
using InputRing = BlockRing<InputBlock, 128>;

// The converted frames the reader holds outside the ring at most: less than a block
// left over, plus what one read releases from the converter. A read is sized to give
// about kReadFrames at 48 kHz whatever the file's rate, but the converter keeps its
// own blocks and releases them in bursts (at 8 kHz, some 3.6 reads' worth at once).
constexpr int64_t kReadFrames = 2048;
constexpr int64_t kMaxHeldFrames = kBlockFrames + 4 * kReadFrames;

class LoopReader {
 public:
  LoopReader() = default;
  ~LoopReader() { Stop(); }
  LoopReader(const LoopReader&) = delete;
  LoopReader& operator=(const LoopReader&) = delete;

  // The source, before Start: a sound file of any rate the renderer converts (its front
  // pair; a mono file as a centred pair), or stereo words already at 48 kHz. False with
  // `error` (naming the file) for a file that cannot be read or a loop shorter than one
  // block.
  bool OpenFile(const std::string& path, std::string& error);
  bool OpenWords(std::vector<int32_t> words, std::string& error);
  int32_t fileChannels() const { return fileChannels_; }  // 2 for words

  // Starts the reader thread and returns once the ring is full; false with `error`
  // when the reader failed first.
  bool Start(std::string& error);
  void Stop();

  InputRing& ring() { return *ring_; }
  // Why the reader stopped supplying (the file went away, a conversion failed; naming
  // the file), or "".
  std::string problem() const;
  // The most converted frames it held outside the ring so far (at most kMaxHeldFrames).
  int64_t maxHeldFrames() const { return maxHeld_.load(std::memory_order_relaxed); }
  // Loop passes begun (1 during the first).
  uint64_t passes() const { return passes_.load(std::memory_order_relaxed); }
  // Holds the reader from publishing more (a reader that falls behind, for the tests).
  void Hold(bool hold) { hold_.store(hold, std::memory_order_release); }

 private:
  void Run();
  bool Refill(std::string& error);
  bool RefillFromFile(std::string& error);
  void Fail(const std::string& error);

  std::string path_;
  std::vector<int32_t> words_;  // the source when there is no file
  size_t wordsAt_ = 0;
  int32_t fileChannels_ = 0, fileRate_ = 0;
  std::unique_ptr<render::SoundReader> file_;  // the pass being read; null between passes
  std::unique_ptr<render::StreamResampler> resampler_;
  std::vector<int32_t> raw_, pair_;
  std::vector<int32_t> pending_;  // converted stereo words not yet in the ring, from pendingAt_
  size_t pendingAt_ = 0;

  std::unique_ptr<InputRing> ring_ = std::make_unique<InputRing>();
  std::thread thread_;
  std::atomic<bool> stop_{false}, hold_{false}, failed_{false};
  std::atomic<int64_t> maxHeld_{0};
  std::atomic<uint64_t> passes_{0};
  mutable std::mutex problemLock_;
  std::string problem_;
};

}  // namespace zq::live
