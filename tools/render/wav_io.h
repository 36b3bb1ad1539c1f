#pragma once
// Sound files through libsndfile, as 32-bit sample words with the value in the upper
// 24 bits (the library's sample format).
#include <cstdint>
#include <string>
#include <vector>

namespace zq::render {

struct Audio {
  int32_t channels = 0;
  int32_t sampleRate = 0;
  std::vector<int32_t> samples;  // interleaved words, low 8 bits zero
  int64_t clippedOnRead = 0;  // float samples beyond +-1 in the file, clipped to full scale
  std::string layoutNote{};  // set when the file's channel mask moved its channels (channel_layout.h)
  int64_t frames() const { return channels > 0 ? static_cast<int64_t>(samples.size()) / channels : 0; }
};

// Reads 16/24/32-bit PCM or float files at their true level (float full scale is 1.0);
// floats beyond +-1 are clipped and counted. A file without frames, or one whose
// header announces more frames than it holds, is refused with `error` set. A WAV channel
// mask places the channels in the renderer's layouts (channel_layout.h).
bool ReadAudio(const std::string& path, Audio& audio, std::string& error);

// Interleaved floats within +-1 into words (clipped).
Audio AudioFromFloats(const std::vector<float>& interleaved, int32_t channels, int32_t sampleRate);

// Writes a WAV file: "16" (TPDF-dithered), "24" or "32" bit PCM, or "float".
bool WriteAudio(const std::string& path, const Audio& audio, const std::string& format, std::string& error);

}  // namespace zq::render
