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
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zq::render {

struct Preset;

// A parameter code and its payload as the wire carries it (little-endian singles and
// integers, one byte per switch).
using AutomationCall = std::pair<int32_t, std::vector<uint8_t>>;

// One line of the text on the block grid; a single call has first == last and no ramp.
struct AutomationChange {
  int64_t firstBlock, lastBlock;  // indexes of the 10 ms blocks the calls precede
  int32_t code;
  std::vector<double> from, to;  // switches as 0/1
  bool decibels = false;  // from/to are dB: each call sends the linear gain

  // Its call before `block` (within firstBlock .. lastBlock).
  AutomationCall CallAt(int64_t block) const;
};

struct Automation {
  std::vector<AutomationChange> changes;  // in the order of the text

  // The calls due before `block`, in the order of the text.
  std::vector<AutomationCall> CallsAt(int64_t block) const;
};

// The calls of a render that asks for its blocks in order: the same as
// Automation::CallsAt, but each block looks only at the changes running then, so a long
// automation costs a long render no more than a short one does. Blocks must not go back.
class AutomationCursor {
 public:
  explicit AutomationCursor(const Automation& automation);
  std::vector<AutomationCall> CallsAt(int64_t block);

 private:
  const Automation& automation_;
  std::vector<size_t> byStart_;  // the changes' indexes by first block
  size_t next_ = 0;  // the first of byStart_ not yet started
  std::set<size_t> active_;  // started and not known to have ended, in the order of the text
};

// `blockFrames` and `sampleRate` fix the block grid (480 frames at 48000 Hz); both must
// be positive. On failure returns false and sets `error` to "line N: what is wrong" (or,
// for a grid without blocks, says so).
// `preset` gives the designs eqN lines build on (the default preset when null).
bool ParseAutomation(const std::string& text, int32_t blockFrames, int32_t sampleRate, Automation& automation,
                     std::string& error, const Preset* preset = nullptr);

}  // namespace zq::render
