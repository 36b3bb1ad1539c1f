#include "wav_io.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace zq::render {

bool ReadAudio(const std::string& path, Audio& audio, std::string& error) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) {
    error = "cannot read " + path + ": " + sf_strerror(nullptr);
    return false;
  }
  // Float files are scaled to the integer range and clipped there, not truncated to 0.
  sf_command(file, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  audio.channels = info.channels;
  audio.sampleRate = info.samplerate;
  audio.samples.assign(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels), 0);
  const sf_count_t read = sf_readf_int(file, audio.samples.data(), info.frames);
  sf_close(file);
  audio.samples.resize(static_cast<size_t>(read) * static_cast<size_t>(info.channels));
  for (int32_t& s : audio.samples) s &= ~0xff;  // the library works on 24 bits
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
  int subtype = 0;
  if (format == "16") subtype = SF_FORMAT_PCM_16;
  if (format == "24") subtype = SF_FORMAT_PCM_24;
  if (format == "32") subtype = SF_FORMAT_PCM_32;
  if (format == "float") subtype = SF_FORMAT_FLOAT;
  if (subtype == 0) {
    error = "unknown output format " + format + " (16, 24, 32 or float)";
    return false;
  }
  SF_INFO info{};
  info.channels = audio.channels;
  info.samplerate = audio.sampleRate;
  info.format = SF_FORMAT_WAV | subtype;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) {
    error = "cannot write " + path + ": " + sf_strerror(nullptr);
    return false;
  }
  sf_command(file, SFC_SET_SCALE_INT_FLOAT_WRITE, nullptr, SF_TRUE);
  const sf_count_t written = sf_writef_int(file, audio.samples.data(), audio.frames());
  const int closed = sf_close(file);
  if (written != audio.frames() || closed != 0) {
    error = "writing " + path + " failed";
    return false;
  }
  return true;
}

}  // namespace zq::render
