#pragma once
// Which of a file's own channels the effect hears. The reader places a file's channels
// by its channel mask into one of the renderer's layouts (channel_layout.h), so a
// 2-channel file whose mask names LFE and back centre becomes a 7-channel stream with
// silent front channels. The summary speaks of the file's channels, not the placed
// stream's, and a file none of whose channels is heard is refused: it would render as
// silence.
#include <cstdint>
#include <string>
#include <vector>

#include "channel_layout.h"

namespace zq::render {

struct FileChannels {
  int32_t count = 0;               // the file's own channels
  int32_t placedCount = 0;         // the stream's, after placement
  std::vector<int32_t> placedAt;   // each file channel's position in the stream (from 0)
  std::vector<unsigned> speakers;  // each file channel's mask bit (0: unknown)
};

// `positions`: each channel's WAV mask bit, as the reader found them (may be empty).
FileChannels PlaceFileChannels(int32_t count, const std::vector<unsigned>& positions);
// The file's channels (from 1) the effect does not hear: those placed where the effect
// takes nothing (UnheardChannels, whose reason is UnheardReason).
std::vector<int32_t> UnheardFileChannels(const FileChannels& file, bool moduleMode);
// The speaker a file channel's mask bit names ("LFE"), or "" when it names none.
std::string SpeakerOf(const FileChannels& file, int32_t channel);  // from 1
// "1 (LFE), 2 (Cb)": the file's channels with their speakers.
std::string NameFileChannels(const FileChannels& file, const std::vector<int32_t>& channels);

}  // namespace zq::render
