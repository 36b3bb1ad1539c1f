#pragma once
// The renderer's preset: a small text file of "key = value" lines ('#' starts a
// comment), laid over the default preset below. docs/presets.md lists every key with
// its units, range and default; the keys and their ranges live in preset_keys.h, with
// the reasons for the ranges in preset_keys.cpp.
// Keys and words are case-insensitive; a key given twice is refused.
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
  float inputGainDb = 0.0f;  // 0 dB is unity from the file to the output
  float outputGainDb = 0.0f;
  std::optional<std::array<float, 11>> spatialGains;
  std::array<float, 3> limiter = {-14.0f, 10.0f, 0.0f};  // threshold dB, ratio, makeup dB
  std::optional<std::array<EqualiserBand, 6>> equaliser;
};

// Parses preset text over `preset` (keys not named keep their values). On failure
// returns false and sets `error` to "line N: ..." naming the key, the value, what is
// wrong and the valid form and range.
bool ParsePreset(const std::string& text, Preset& preset, std::string& error);

// The preset in the file's format, every key given (what --print-preset shows).
std::string FormatPreset(const Preset& preset);

// One switch word (on/off, 1/0, true/false); one equaliser type (a name: peaking,
// lowpass, highpass, lowshelf, highshelf, flat, or the library's whole number for it:
// 1..5, 99). False when the word is neither.
bool ParseSwitch(const std::string& text, bool& value);
bool ParseFilterType(const std::string& word, float& type);
// The text without a leading UTF-8 byte-order mark.
std::string WithoutByteOrderMark(const std::string& text);

// Empty when the band is one the chain can run; otherwise what is out of range.
std::string CheckBand(const EqualiserBand& band);

// The preset the renderer starts from.
extern const char kDefaultPresetText[];

}  // namespace zq::render
