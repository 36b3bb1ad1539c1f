#include "wav_io.h"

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

bool WriteAudio(const std::string& path, const Audio& audio, const std::string& format, std::string& error) {
  SoundWriter writer;
  return writer.Open(path, audio.channels, audio.sampleRate, format, error) &&
         writer.Write(audio.samples.data(), audio.frames(), error) && writer.Close(error);
}

}  // namespace zq::render
