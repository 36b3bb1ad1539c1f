#include "channel_layout.h"

#include <bit>
#include <cstdint>

namespace zq::render {
namespace {

constexpr unsigned kMaskOfCount[9] = {0, 0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x13F, 0x63F};
constexpr unsigned kRear = 0x30, kSide = 0x600;

}  // namespace

const char* SpeakerName(unsigned bit) {
  switch (bit) {
    case 0x1: return "L";
    case 0x2: return "R";
    case 0x4: return "C";
    case 0x8: return "LFE";
    case 0x10: return "Lb";
    case 0x20: return "Rb";
    case 0x100: return "Cb";
    case 0x200: return "Ls";
    case 0x400: return "Rs";
    default: return nullptr;
  }
}

unsigned MaskOfCount(int channels) { return channels >= 1 && channels <= 8 ? kMaskOfCount[channels] : 0; }

std::string PlaceChannels(Audio& audio, const std::vector<unsigned>& positions) {
  if (static_cast<int32_t>(positions.size()) != audio.channels) return "";
  unsigned mask = 0;
  for (unsigned bit : positions) {
    if (bit == 0 || std::popcount(bit) != 1 || (mask & bit)) return "";  // unknown or repeated: keep the order
    mask |= bit;
  }
  std::vector<unsigned> placed = positions;
  // A 5.1 with side surrounds: the graph's six-channel layout names them rear.
  if ((mask & kSide) == kSide && (mask & kRear) == 0 && audio.channels <= 6) {
    for (unsigned& bit : placed) bit = bit == 0x200 ? 0x10 : bit == 0x400 ? 0x20 : bit;
    mask = (mask & ~kSide) | kRear;
  }
  int count = audio.channels;
  while (count <= 8 && (kMaskOfCount[count] & mask) != mask) ++count;
  if (count > 8) return "";
  const unsigned layout = kMaskOfCount[count];
  bool same = count == audio.channels;
  for (size_t c = 0; same && c < placed.size(); ++c) {
    same = static_cast<unsigned>(std::popcount(layout & (placed[c] - 1))) == c;
  }
  if (same) return "";

  Audio moved{count, audio.sampleRate, std::vector<int32_t>(static_cast<size_t>(audio.frames()) * count, 0)};
  moved.clippedOnRead = audio.clippedOnRead;
  const auto from = static_cast<size_t>(audio.channels);
  for (size_t c = 0; c < from; ++c) {
    const auto to = static_cast<size_t>(std::popcount(layout & (placed[c] - 1)));
    for (size_t f = 0; f < static_cast<size_t>(audio.frames()); ++f) {
      moved.samples[f * static_cast<size_t>(count) + to] = audio.samples[f * from + c];
    }
  }
  std::string note;
  for (unsigned bit : positions) {
    if (!note.empty()) note += ' ';
    const char* speaker = SpeakerName(bit);
    note += speaker ? speaker : "?";
  }
  audio = std::move(moved);
  return note + " placed as " + std::to_string(count) + " channels";
}

std::vector<int32_t> UnheardChannels(int32_t channels, bool moduleMode) {
  std::vector<int32_t> unheard;
  if (channels <= 2) return unheard;
  if (moduleMode || channels == 3 || channels == 5) {
    for (int32_t c = 3; c <= channels; ++c) unheard.push_back(c);
    return unheard;
  }
  if (channels >= 6) unheard.push_back(4);  // the LFE: the chain has no path for it
  if (channels == 7) unheard.push_back(7);  // the back centre
  return unheard;
}

std::string UnheardReason(bool moduleMode) {
  return moduleMode ? "the DSP module processes the front pair only (host mode renders 4 channels whole, and 6, 7 and 8 "
                      "but for the LFE and a 7-channel file's back centre)"
                    : "the effect takes the front pair of 3 and 5 channels, has no path for the LFE of 6, 7 and 8 "
                      "channels, and none for a 7-channel file's back centre";
}

}  // namespace zq::render
