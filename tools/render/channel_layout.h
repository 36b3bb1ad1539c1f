#pragma once
// Places the channels of a file with a channel mask where the renderer's layouts have
// them. The renderer tells the graph a file's layout by its channel count (stereo;
// three channels are L R C; six are 5.1; eight 7.1); a file whose mask says otherwise
// (2.1 is L R LFE, a 5.1 may carry side instead of rear surrounds) is rearranged into
// the smallest of those layouts that holds its channels, the missing ones silent.
#include <string>
#include <vector>

#include "wav_io.h"

namespace zq::render {

// The speaker a WAV mask bit names ("LFE"), or nullptr for a bit of no speaker the
// renderer's layouts have.
const char* SpeakerName(unsigned bit);

// The graph's channel mask for a file of `channels` channels (1 to 8).
unsigned MaskOfCount(int channels);

// `positions` holds each channel's WAV mask bit (0: unknown). Rearranges `audio` and
// returns a note for the summary ("L R LFE placed as 6 channels"), or leaves it as it is
// and returns "" when the mask is missing, unknown or already the renderer's layout.
std::string PlaceChannels(Audio& audio, const std::vector<unsigned>& positions);

// The input channels (from 1) of a placed file of `channels` channels that the effect
// does not hear, and why: the DSP module (`moduleMode`) takes the front pair only; the
// host chain upmixes the front pair of 1, 2, 3 and 5 channels, folds a quad's rear pair
// in, and takes the 5.1 set of 6 and 7 (with the side pair of 8 folded in) but for the
// LFE (channel 4), and not a 7-channel file's back centre.
std::vector<int32_t> UnheardChannels(int32_t channels, bool moduleMode);
std::string UnheardReason(bool moduleMode);

}  // namespace zq::render
