#pragma once
// Sound files read and written block by block, so that a render's memory does not grow
// with the file's length. Same sample format and rules as wav_io.h.
#include <sndfile.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "levels.h"
#include "loudness.h"

namespace zq::render {

class SoundReader {
 public:
  SoundReader() = default;
  ~SoundReader();
  SoundReader(const SoundReader&) = delete;
  SoundReader& operator=(const SoundReader&) = delete;

  // False with `error` for a file that cannot be read, holds no frames or is cut short
  // of what its header announces.
  bool Open(const std::string& path, std::string& error);
  int32_t channels() const { return channels_; }  // after the channel mask's placement
  int32_t fileChannels() const { return fileChannels_; }
  const std::vector<unsigned>& positions() const { return positions_; }  // each channel's mask bit
  int32_t sampleRate() const { return sampleRate_; }
  int64_t frames() const { return frames_; }  // as the header announces them

  // Up to `frames` frames as words (interleaved, placed); 0 at the end.
  int64_t Read(int64_t frames, std::vector<int32_t>& out);
  // True when the file ended before the frames its header announced.
  bool shortRead() const { return ended_ && delivered_ < frames_; }
  // A float file's own levels so far, per channel of the file (before its placement),
  // before samples beyond full scale were clipped to it; an integer file's are empty.
  std::vector<ChannelLevel> FileLevels() const;

  int64_t clippedOnRead = 0;
  std::string layoutNote;

 private:
  SNDFILE* file_ = nullptr;
  bool isFloat_ = false;
  int32_t fileChannels_ = 0, channels_ = 0, sampleRate_ = 0;
  int64_t frames_ = 0, delivered_ = 0;
  bool ended_ = false;
  std::vector<unsigned> positions_;
  std::vector<double> floats_;
  std::vector<int32_t> words_;
  std::optional<LevelMeter> fileLevels_;  // a float file's, per channel of the file
};

// What measures the samples a writer writes, as the file holds them (for 16 bits,
// after the dither); either may be absent.
struct WrittenMeters {
  LevelMeter* levels = nullptr;
  LoudnessMeter* loudness = nullptr;
};

// The kinds of file a render writes, told by the output's name: a file named .flac must
// not be a WAV file under that name.
enum class Container { Wav, Flac, Aiff };

// The container the name's extension (.wav, .flac, .aiff or .aif, in any case) says,
// checked against `format` ("16", "24", "32" or "float"); false with `error` for
// another extension or a sample format the container cannot hold.
bool ContainerOfName(const std::string& name, const std::string& format, Container& container, std::string& error);
const char* ContainerName(Container container);  // "WAV", "FLAC", "AIFF"

class SoundWriter {
 public:
  SoundWriter() = default;
  ~SoundWriter();
  SoundWriter(const SoundWriter&) = delete;
  SoundWriter& operator=(const SoundWriter&) = delete;

  // `format`: "16" (TPDF-dithered), "24", "32" or "float".
  bool Open(const std::string& path, int32_t channels, int32_t sampleRate, const std::string& format,
            std::string& error, Container container = Container::Wav);
  // Writes `frames` interleaved frames, measured by `meters`.
  bool Write(const int32_t* words, int64_t frames, std::string& error, const WrittenMeters& meters = {});
  bool Close(std::string& error);

 private:
  SNDFILE* file_ = nullptr;
  std::string path_;
  int32_t channels_ = 0;
  bool dither_ = false;
  uint32_t ditherState_ = 0x2545f491u;  // fixed: the same render gives the same bytes
  std::vector<short> shorts_;
};

}  // namespace zq::render
