#include "wav_io.h"

#include "channel_layout.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zq::render {
namespace {

constexpr sf_count_t kReadFrames = 4096;

bool IsFloatFile(const SF_INFO& info) {
  const int subtype = info.format & SF_FORMAT_SUBMASK;
  return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

// A float sample (full scale 1.0) as a 24-bit word, clipped at the word's ends; counts
// what was clipped. 2^23 is the scale of a 24-bit PCM file, so a float copy of a 24-bit
// file reads back to the same words.
int32_t WordOfFloat(double x, int64_t& clipped) {
  const double v = std::round(x * 8388608.0);
  if (!(v < 8388607.0 + 0.5)) {
    clipped += v > 8388607.5 ? 1 : 0;
    return std::isnan(v) ? 0 : 8388607 * 256;
  }
  if (v < -8388608.0) {
    ++clipped;
    return -8388608 * 256;
  }
  return static_cast<int32_t>(v) * 256;
}

// 24-bit words to 16 bits with TPDF dither (the sum of two uniform values of one 16-bit
// step each), so that the rounding error is noise, not distortion that follows the
// signal. The generator starts from a fixed seed: the same render gives the same bytes.
sf_count_t WriteDithered16(SNDFILE* file, const Audio& audio) {
  uint32_t state = 0x2545f491u;
  const auto uniform = [&state] {  // xorshift32: 0 .. 1
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<double>(state) / 4294967296.0;
  };
  std::vector<short> block;
  sf_count_t written = 0;
  const auto channels = static_cast<size_t>(audio.channels);
  for (size_t first = 0; first < audio.samples.size(); first += channels * static_cast<size_t>(kReadFrames)) {
    const size_t end = std::min(audio.samples.size(), first + channels * static_cast<size_t>(kReadFrames));
    block.clear();
    for (size_t i = first; i < end; ++i) {
      const double steps = audio.samples[i] / 65536.0 + uniform() - uniform();
      block.push_back(static_cast<short>(std::clamp(std::lround(steps), -32768L, 32767L)));
    }
    written += sf_writef_short(file, block.data(), static_cast<sf_count_t>(block.size() / channels));
  }
  return written;
}

// libsndfile reads what is present of a cut file and notes the difference in its log
// ("data : 288000 (should be 4800)"). A file cut short in a copy or a download must not
// render as if it were the whole. Sizes 0 and 0xffffffff are left alone: streaming
// writers leave them for "unknown".
std::string Truncation(SNDFILE* file, const SF_INFO& info) {
  char log[8192] = {};
  sf_command(file, SFC_GET_LOG_INFO, log, sizeof log);
  const char* line = std::strstr(log, "\ndata : ");
  unsigned long long announced = 0, present = 0;
  if (!line || std::sscanf(line, "\ndata : %llu (should be %llu)", &announced, &present) != 2) return "";
  if (announced <= present || announced == 0xffffffffull || present == 0) return "";
  const auto frames = static_cast<long long>(static_cast<double>(info.frames) * announced / present);
  return "its header announces " + std::to_string(frames) + " frames, " + std::to_string(info.frames) +
         " are present";
}

// Each channel's WAV mask bit from the file's channel map; empty without a map.
std::vector<unsigned> Positions(SNDFILE* file, int channels) {
  std::vector<int> map(static_cast<size_t>(channels));
  if (sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(map.size() * sizeof(int))) != SF_TRUE) {
    return {};
  }
  std::vector<unsigned> bits;
  for (int m : map) {
    switch (m) {
      case SF_CHANNEL_MAP_LEFT: case SF_CHANNEL_MAP_FRONT_LEFT: bits.push_back(0x1); break;
      case SF_CHANNEL_MAP_RIGHT: case SF_CHANNEL_MAP_FRONT_RIGHT: bits.push_back(0x2); break;
      case SF_CHANNEL_MAP_MONO: case SF_CHANNEL_MAP_CENTER: case SF_CHANNEL_MAP_FRONT_CENTER: bits.push_back(0x4); break;
      case SF_CHANNEL_MAP_LFE: bits.push_back(0x8); break;
      case SF_CHANNEL_MAP_REAR_LEFT: bits.push_back(0x10); break;
      case SF_CHANNEL_MAP_REAR_RIGHT: bits.push_back(0x20); break;
      case SF_CHANNEL_MAP_REAR_CENTER: bits.push_back(0x100); break;
      case SF_CHANNEL_MAP_SIDE_LEFT: bits.push_back(0x200); break;
      case SF_CHANNEL_MAP_SIDE_RIGHT: bits.push_back(0x400); break;
      default: bits.push_back(0); break;
    }
  }
  return bits;
}

}  // namespace

bool ReadAudio(const std::string& path, Audio& audio, std::string& error) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) {
    error = "cannot read " + path + ": " + sf_strerror(nullptr);
    return false;
  }
  if (const std::string cut = Truncation(file, info); !cut.empty()) {
    sf_close(file);
    error = path + " is truncated: " + cut;
    return false;
  }
  audio = Audio{};
  audio.channels = info.channels;
  audio.sampleRate = info.samplerate;
  audio.samples.reserve(static_cast<size_t>(std::max<sf_count_t>(info.frames, 0)) * static_cast<size_t>(info.channels));
  const size_t chunk = static_cast<size_t>(kReadFrames) * static_cast<size_t>(info.channels);
  if (IsFloatFile(info)) {
    // Floats are read as they are (full scale 1.0), not scaled to the file's own peak.
    std::vector<double> block(chunk);
    for (sf_count_t n; (n = sf_readf_double(file, block.data(), kReadFrames)) > 0;) {
      for (size_t i = 0; i < static_cast<size_t>(n) * static_cast<size_t>(info.channels); ++i) {
        audio.samples.push_back(WordOfFloat(block[i], audio.clippedOnRead));
      }
    }
  } else {
    std::vector<int32_t> block(chunk);
    for (sf_count_t n; (n = sf_readf_int(file, block.data(), kReadFrames)) > 0;) {
      for (size_t i = 0; i < static_cast<size_t>(n) * static_cast<size_t>(info.channels); ++i) {
        audio.samples.push_back(block[i] & ~0xff);  // the library works on 24 bits
      }
    }
  }
  const std::vector<unsigned> positions = Positions(file, info.channels);
  sf_close(file);
  audio.layoutNote = PlaceChannels(audio, positions);
  if (audio.frames() == 0) {
    error = path + " holds no audio frames";
    return false;
  }
  if (audio.frames() < info.frames) {
    error = path + " is truncated: " + std::to_string(audio.frames()) + " of " + std::to_string(info.frames) +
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
  const sf_count_t written = subtype == SF_FORMAT_PCM_16 ? WriteDithered16(file, audio)
                                                         : sf_writef_int(file, audio.samples.data(), audio.frames());
  const int closed = sf_close(file);
  if (written != audio.frames() || closed != 0) {
    error = "writing " + path + " failed";
    return false;
  }
  return true;
}

}  // namespace zq::render
