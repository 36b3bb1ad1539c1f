#include "sound_stream.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "channel_layout.h"
#include "safe_output.h"
#include "wav_io.h"

namespace zq::render {
namespace {

// A float sample (full scale 1.0) as a 24-bit word, clipped at the word's ends; counts
// the samples beyond full scale. 2^23 is the scale of a 24-bit PCM file, so a float copy
// of a 24-bit file reads back to the same words. Full scale is +-1.0 alike: +1.0 is the
// largest word (one step short of 2^23, which the word cannot hold), not beyond it.
int32_t WordOfFloat(double x, int64_t& clipped) {
  if (std::isnan(x)) return 0;
  if (x > 1.0 || x < -1.0) ++clipped;
  const double v = std::round(x * 8388608.0);
  if (v >= 8388607.0) return 8388607 * 256;
  if (v <= -8388608.0) return -8388608 * 256;
  return static_cast<int32_t>(v) * 256;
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

SoundReader::~SoundReader() {
  if (file_) sf_close(file_);
}

bool SoundReader::Open(const std::string& path, std::string& error) {
  SF_INFO info{};
  file_ = sf_open(path.c_str(), SFM_READ, &info);
  if (!file_) {
    error = "cannot read " + path + ": " + sf_strerror(nullptr);
    return false;
  }
  if (const std::string cut = Truncation(file_, info); !cut.empty()) {
    error = path + " is truncated: " + cut;
    return false;
  }
  if (info.frames <= 0 || info.channels <= 0) {
    error = path + " holds no audio frames";
    return false;
  }
  const int subtype = info.format & SF_FORMAT_SUBMASK;
  isFloat_ = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
  fileChannels_ = info.channels;
  sampleRate_ = info.samplerate;
  frames_ = info.frames;
  positions_ = Positions(file_, info.channels);
  // The placement of one frame tells the layout every block gets.
  Audio probe{fileChannels_, sampleRate_, std::vector<int32_t>(static_cast<size_t>(fileChannels_), 0)};
  layoutNote = PlaceChannels(probe, positions_);
  channels_ = probe.channels;
  return true;
}

int64_t SoundReader::Read(int64_t frames, std::vector<int32_t>& out) {
  out.clear();
  if (!file_ || ended_) return 0;
  const size_t count = static_cast<size_t>(frames) * static_cast<size_t>(fileChannels_);
  sf_count_t n = 0;
  Audio block{fileChannels_, sampleRate_, {}};
  block.samples.resize(count);
  if (isFloat_) {
    // Floats are read as they are (full scale 1.0), not scaled to the file's own peak.
    floats_.resize(count);
    n = sf_readf_double(file_, floats_.data(), frames);
    if (n > 0) {
      if (!fileLevels_) fileLevels_.emplace(fileChannels_);
      fileLevels_->AddFloats(floats_.data(), n);
    }
    for (size_t i = 0; i < static_cast<size_t>(n) * static_cast<size_t>(fileChannels_); ++i) {
      block.samples[i] = WordOfFloat(floats_[i], clippedOnRead);
    }
  } else {
    n = sf_readf_int(file_, block.samples.data(), frames);
    for (int32_t& s : block.samples) s &= ~0xff;  // the library works on 24 bits
  }
  if (n <= 0) {
    ended_ = true;
    return 0;
  }
  block.samples.resize(static_cast<size_t>(n) * static_cast<size_t>(fileChannels_));
  PlaceChannels(block, positions_);
  out.swap(block.samples);
  delivered_ += n;
  if (delivered_ >= frames_) ended_ = true;
  return n;
}

std::vector<ChannelLevel> SoundReader::FileLevels() const {
  return fileLevels_ ? fileLevels_->Levels() : std::vector<ChannelLevel>{};
}

bool ContainerOfName(const std::string& name, const std::string& format, Container& container, std::string& error) {
  const size_t dot = name.find_last_of("./\\");
  std::string extension = dot != std::string::npos && name[dot] == '.' ? name.substr(dot + 1) : "";
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "wav") {
    container = Container::Wav;
  } else if (extension == "flac") {
    container = Container::Flac;
  } else if (extension == "aiff" || extension == "aif") {
    container = Container::Aiff;
  } else {
    error = "-o " + name + ": the output's name must end in .wav, .flac or .aiff (the file is written in the format "
            "its name says)";
    return false;
  }
  if (container == Container::Flac && format != "16" && format != "24") {
    error = "-o " + name + " with --format " + format + ": FLAC holds 16- or 24-bit samples (--format 16 or 24)";
    return false;
  }
  return true;
}

const char* ContainerName(Container container) {
  switch (container) {
    case Container::Flac: return "FLAC";
    case Container::Aiff: return "AIFF";
    case Container::Wav: break;
  }
  return "WAV";
}

SoundWriter::~SoundWriter() {
  if (file_) sf_close(file_);
}

bool SoundWriter::Open(const std::string& path, int32_t channels, int32_t sampleRate, const std::string& format,
                       std::string& error, Container container) {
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
  info.channels = channels;
  info.samplerate = sampleRate;
  info.format = (container == Container::Flac   ? SF_FORMAT_FLAC
                 : container == Container::Aiff ? SF_FORMAT_AIFF
                                                : SF_FORMAT_WAV) |
                subtype;
  if (!sf_format_check(&info)) {
    error = "cannot write " + path + ": a " + ContainerName(container) + " file cannot hold " + format + " samples";
    return false;
  }
  file_ = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file_) {
    error = "cannot write " + path + ": " + sf_strerror(nullptr);
    return false;
  }
  sf_command(file_, SFC_SET_SCALE_INT_FLOAT_WRITE, nullptr, SF_TRUE);
  path_ = path;
  channels_ = channels;
  dither_ = subtype == SF_FORMAT_PCM_16;
  return true;
}

bool SoundWriter::Write(const int32_t* words, int64_t frames, std::string& error, const WrittenMeters& meters) {
  sf_count_t written = 0;
  errno = 0;  // the system's reason for a failed write, when there is one
  if (dither_) {
    // 24-bit words to 16 bits with TPDF dither (the sum of two uniform values of one
    // 16-bit step each), so that the rounding error is noise, not distortion that
    // follows the signal.
    const auto uniform = [this] {  // xorshift32: 0 .. 1
      ditherState_ ^= ditherState_ << 13;
      ditherState_ ^= ditherState_ >> 17;
      ditherState_ ^= ditherState_ << 5;
      return static_cast<double>(ditherState_) / 4294967296.0;
    };
    shorts_.resize(static_cast<size_t>(frames) * static_cast<size_t>(channels_));
    for (size_t i = 0; i < shorts_.size(); ++i) {
      const double steps = words[i] / 65536.0 + uniform() - uniform();
      shorts_[i] = static_cast<short>(std::clamp(std::lround(steps), -32768L, 32767L));
    }
    written = sf_writef_short(file_, shorts_.data(), frames);
    if (meters.levels) meters.levels->AddShorts(shorts_.data(), frames);
    if (meters.loudness) meters.loudness->AddShorts(shorts_.data(), frames);
  } else {
    written = sf_writef_int(file_, words, frames);
    if (meters.levels) meters.levels->Add(words, frames);
    if (meters.loudness) meters.loudness->Add(words, frames);
  }
  if (written != frames) {
    error = "writing " + path_ + " failed: " + SystemReason(errno);
    return false;
  }
  return true;
}

bool SoundWriter::Close(std::string& error) {
  errno = 0;
  const int closed = file_ ? sf_close(file_) : 0;
  file_ = nullptr;
  if (closed != 0) {
    error = "writing " + path_ + " failed: " + SystemReason(errno);
    return false;
  }
  return true;
}

}  // namespace zq::render
