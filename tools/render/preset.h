#pragma once
// The renderer's preset: a small text file of "key = value" lines ('#' starts a
// comment). Keys:
//   immersive = on|off          the immersive component (code -6)
//   bypass = on|off             the whole graph passes the audio untouched (code -18)
//   input_gain_db = dB          relative to the graph's default input gain
//   output_gain_db = dB         the graph's output gain (code -5)
//   spatial_gains = g0 ... g10  eleven linear gains (code 3)
//   limiter = threshold_db ratio makeup_db   (code 6)
//   eq1 ... eq6 = type frequency_hz q gain_db   six tunable designs (code 7); type is
//       peaking, lowpass, highpass, lowshelf, highshelf, flat or a number
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace zq::render {

struct EqualiserBand {
  float type, frequencyHz, q, gainDb;
};

struct Preset {
  bool immersive = true;
  bool bypass = false;
  float inputGainDb = 0.0f;
  float outputGainDb = 0.0f;
  std::optional<std::array<float, 11>> spatialGains;
  std::array<float, 3> limiter = {-1.0f, 10.0f, 0.0f};  // threshold dB, ratio, makeup dB
  std::optional<std::array<EqualiserBand, 6>> equaliser;
};

// Parses preset text over `preset` (keys not named keep their values). On failure
// returns false and sets `error` to "line N: what is wrong".
bool ParsePreset(const std::string& text, Preset& preset, std::string& error);

// One switch word (on/off, 1/0, true/false); one equaliser type (a name above or a
// number 1..99). False when the word is neither.
bool ParseSwitch(const std::string& text, bool& value);
bool ParseFilterType(const std::string& word, float& type);

// The preset the demo uses.
extern const char kDefaultPresetText[];

}  // namespace zq::render
