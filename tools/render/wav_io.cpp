#include "wav_io.h"

#include <algorithm>
#include <cmath>

#include "sound_stream.h"

namespace zq::render {

bool ReadAudio(const std::string& path, Audio& audio, std::string& error) {
  SoundReader reader;
  if (!reader.Open(path, error)) return false;
  audio = Audio{};
  audio.channels = reader.channels();
  audio.sampleRate = reader.sampleRate();
  std::vector<int32_t> block;
  while (reader.Read(4096, block) > 0) audio.samples.insert(audio.samples.end(), block.begin(), block.end());
  audio.clippedOnRead = reader.clippedOnRead;
  audio.layoutNote = reader.layoutNote;
  if (reader.shortRead()) {
    error = path + " is truncated: " + std::to_string(audio.frames()) + " of " + std::to_string(reader.frames()) +
            " frames could be read";
    return false;
  }
  return true;
}

Audio AudioFromFloats(const std::vector<float>& interleaved, int32_t channels, int32_t sampleRate) {
  Audio audio;
  audio.channels = channels;
  audio.sampleRate = sampleRate;
  audio.samples.reserve(interleaved.size());
  for (float x : interleaved) {
    const double v = std::clamp(static_cast<double>(x), -1.0, 1.0) * 8388607.0;
    audio.samples.push_back(static_cast<int32_t>(std::lround(v)) * 256);
  }
  return audio;
}

bool WriteAudio(const std::string& path, const Audio& audio, const std::string& format, std::string& error) {
  SoundWriter writer;
  return writer.Open(path, audio.channels, audio.sampleRate, format, error) &&
         writer.Write(audio.samples.data(), audio.frames(), error) && writer.Close(error);
}

}  // namespace zq::render
