#pragma once
// What a render reads: a sound file block by block (sound_stream.h), or the built-in
// demo, then the tail's silence.
#include <cstdint>
#include <string>
#include <vector>

#include "sound_stream.h"
#include "wav_io.h"

namespace zq::render {

class RenderInput {
 public:
  // The file `path`, or the demo of `demoSeconds` when `path` is empty; `tailMs` of
  // silence follow either. False with `error` for a file that cannot be read.
  bool Open(const std::string& path, double demoSeconds, double tailMs, std::string& error);

  int32_t channels() const { return channels_; }
  int32_t sampleRate() const { return rate_; }
  int64_t frames() const { return frames_; }  // the file's (as its header says) or the demo's
  int64_t tailFrames() const { return tailFrames_; }
  bool fromFile() const { return fromFile_; }
  const SoundReader& reader() const { return reader_; }

  // Up to `maxFrames` frames into `out` (interleaved words); `silence` is set for the
  // tail's frames. 0 at the end.
  int64_t Read(int64_t maxFrames, std::vector<int32_t>& out, bool& silence);

 private:
  SoundReader reader_;
  Audio demo_;
  bool fromFile_ = false;
  int32_t channels_ = 0, rate_ = 0;
  int64_t frames_ = 0, demoTaken_ = 0, tailFrames_ = 0, tailLeft_ = 0;
};

}  // namespace zq::render
