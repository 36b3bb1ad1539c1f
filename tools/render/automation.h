#pragma once
// Parameter automation for the renderer: a timeline of ZQDSPAPI_SetParameter calls
// made between the 10 ms blocks of a render, as a host's control thread makes them.
//
// The text has one change a line ('#' starts a comment); times are seconds of the
// audio. What changes is a preset key, in the preset's units and ranges (immersive,
// bypass, input_gain_db, output_gain_db, spatial_gains, limiter, eq1 ... eq6), or, for
// advanced use, a parameter code in the units of docs/api.md (negative for the graph,
// others for component 0):
//   TIME  KEY|CODE  VALUE...                   one call
//   START..END  KEY|CODE  FROM... -> TO...     a ramp: one call per block from START
//                                              to END, values interpolated
// Values step evenly from block to block, frequencies of the equaliser by equal ratios
// (a sweep is even on a log axis). Gains in dB ramp in dB. A ramp that overlaps
// another change of its code is refused (one may end in the block where the next starts). An eqN line sends all six designs (code 7): the preset's, with
// the bands earlier eq lines of the text set, and its own. Unknown keys and codes are
// refused.
// A change takes effect from the first block that starts at or after its time.
// Switch codes (-2, -6, -9, -18, -19, -29, 8) take on/off, the integer codes (-32,
// -33) whole numbers, every other code floats; code 7 also takes the equaliser type
// words of the preset (peaking, lowpass, ...). Codes whose value count is known are
// checked for it. Only float codes can ramp, and a code-7 ramp keeps its types.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zq::render {

struct Preset;

// One line of the text on the block grid; a single call has first == last and no ramp.
struct AutomationChange {
  int64_t firstBlock, lastBlock;  // indexes of the 10 ms blocks the calls precede
  int32_t code;
  std::vector<double> from, to;  // switches as 0/1
  bool decibels = false;  // from/to are dB: each call sends the linear gain
};

struct Automation {
  std::vector<AutomationChange> changes;  // in the order of the text

  // The payloads of the calls due before `block`, in the order of the text, as the
  // wire carries them (little-endian singles and integers, one byte per switch).
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> CallsAt(int64_t block) const;
};

// `blockFrames` and `sampleRate` fix the block grid (480 frames at 48000 Hz); both must
// be positive. On failure returns false and sets `error` to "line N: what is wrong" (or,
// for a grid without blocks, says so).
// `preset` gives the designs eqN lines build on (the default preset when null).
bool ParseAutomation(const std::string& text, int32_t blockFrames, int32_t sampleRate, Automation& automation,
                     std::string& error, const Preset* preset = nullptr);

}  // namespace zq::render
