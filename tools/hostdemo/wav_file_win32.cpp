// The renderer's sound-file functions for the Windows build, which has no libsndfile
// (the demo's floats become words in audio_from_floats.cpp, as on Linux): a WAV writer
// of our own for 24-bit PCM, the one format the host demo writes (the
// upper 24 bits of each word, as libsndfile writes 24-bit PCM from integers). Reading
// sound files is left to the Linux renderer.
#include <cstdint>
#include <cstdio>
#include <memory>

#include "wav_io.h"

namespace zq::render {

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}
void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

bool ReadAudio(const std::string& path, Audio&, std::string& error) {
  error = "cannot read " + path + ": this build reads no sound files (the Linux renderer does)";
  return false;
}

bool WriteAudio(const std::string& path, const Audio& audio, const std::string& format, std::string& error) {
  if (format != "24") {
    error = "unknown output format " + format + " (this build writes 24-bit PCM only)";
    return false;
  }
  constexpr uint32_t kBytesPerSample = 3;
  const uint64_t dataBytes = static_cast<uint64_t>(audio.samples.size()) * kBytesPerSample;
  // A RIFF file counts its size in 32 bits; the header takes 36 bytes beyond the data.
  if (audio.channels < 1 || dataBytes > UINT32_MAX - 36) {
    error = "cannot write " + path + ": too long for a WAV file";
    return false;
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(44 + dataBytes);
  PutTag(bytes, "RIFF");
  Put32(bytes, static_cast<uint32_t>(36 + dataBytes));
  PutTag(bytes, "WAVE");
  PutTag(bytes, "fmt ");
  Put32(bytes, 16);
  Put16(bytes, 1);  // PCM
  Put16(bytes, static_cast<uint32_t>(audio.channels));
  Put32(bytes, static_cast<uint32_t>(audio.sampleRate));
  Put32(bytes, static_cast<uint32_t>(audio.sampleRate) * static_cast<uint32_t>(audio.channels) * kBytesPerSample);
  Put16(bytes, static_cast<uint32_t>(audio.channels) * kBytesPerSample);
  Put16(bytes, 8 * kBytesPerSample);
  PutTag(bytes, "data");
  Put32(bytes, static_cast<uint32_t>(dataBytes));
  for (const int32_t word : audio.samples) {
    const uint32_t sample = static_cast<uint32_t>(word >> 8);  // the upper 24 bits
    bytes.insert(bytes.end(), {uint8_t(sample), uint8_t(sample >> 8), uint8_t(sample >> 16)});
  }
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) {
    error = "cannot write " + path;
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
  if (std::fclose(file.release()) != 0 || !written) {
    error = "writing " + path + " failed";
    return false;
  }
  return true;
}

}  // namespace zq::render
