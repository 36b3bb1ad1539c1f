#include "heard_channels.h"

#include <algorithm>

#include "wav_io.h"

namespace zq::render {
FileChannels PlaceFileChannels(int32_t count, const std::vector<unsigned>& positions) {
  FileChannels file;
  file.count = count;
  file.speakers = positions;
  file.speakers.resize(static_cast<size_t>(count), 0);
  // One frame whose channel c holds c + 1 shows where the placement puts each channel:
  // the placement itself, not a second copy of its rules.
  Audio probe{count, 48000, {}};
  for (int32_t c = 0; c < count; ++c) probe.samples.push_back((c + 1) << 8);
  PlaceChannels(probe, positions);
  file.placedCount = probe.channels;
  file.placedAt.assign(static_cast<size_t>(count), 0);
  for (int32_t at = 0; at < probe.channels; ++at) {
    if (const int32_t word = probe.samples[static_cast<size_t>(at)]; word != 0) {
      file.placedAt[static_cast<size_t>((word >> 8) - 1)] = at;
    }
  }
  return file;
}

std::vector<int32_t> UnheardFileChannels(const FileChannels& file, bool moduleMode) {
  const std::vector<int32_t> unheardPlaced = UnheardChannels(file.placedCount, moduleMode);  // from 1
  std::vector<int32_t> unheard;
  for (int32_t c = 0; c < file.count; ++c) {
    const int32_t at = file.placedAt[static_cast<size_t>(c)] + 1;
    if (std::find(unheardPlaced.begin(), unheardPlaced.end(), at) != unheardPlaced.end()) unheard.push_back(c + 1);
  }
  return unheard;
}

std::string SpeakerOf(const FileChannels& file, int32_t channel) {
  const char* speaker = SpeakerName(file.speakers[static_cast<size_t>(channel - 1)]);
  return speaker ? speaker : "";
}

std::string NameFileChannels(const FileChannels& file, const std::vector<int32_t>& channels) {
  std::string names;
  for (int32_t c : channels) {
    if (!names.empty()) names += ", ";
    names += std::to_string(c);
    if (const char* speaker = SpeakerName(file.speakers[static_cast<size_t>(c - 1)])) {
      names += std::string(" (") + speaker + ")";
    }
  }
  return names;
}

}  // namespace zq::render
