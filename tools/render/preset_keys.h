#pragma once
// The preset's keys, defined once: each key's kind, its numbers with their units and
// valid ranges, and the equaliser's filter types. The preset reader checks values
// against it, its messages quote it, and `zelkav-render --print-preset-keys` gives it to
// the tuning console as JSON (preset_keys_json.h), so the console holds no copy.
// Why the ranges are what they are is told beside them in preset_keys.cpp.
#include <span>
#include <string>
#include <string_view>

namespace zq::render {

struct NumberField {
  const char* name;  // as the console names it
  const char* label;  // as a refusal names it ("Q 12 is out of range")
  const char* unit;  // "dB", "Hz", "linear" or "" (a ratio, a Q)
  float min, max;
  float step;  // the console's slider step
};

enum class KeyKind { Switch, Numbers, Band };

struct PresetKey {
  const char* key;
  KeyKind kind;
  const char* description;
  std::span<const NumberField> fields;  // a band's: frequency, Q, gain (after its type)
};

struct FilterType {
  const char* name;
  int number;  // the library's design type
};

// In the order a preset is printed.
std::span<const PresetKey> PresetKeys();
// nullptr for a name that is no key (names are lower case).
const PresetKey* FindPresetKey(std::string_view key);
std::span<const FilterType> FilterTypes();
constexpr int kFlatFilter = 99;

// The shortest text that reads back as the same float: a printed or saved preset says
// exactly what was loaded ("1000", "0.1").
std::string FloatText(float v);

// "immersive, bypass, ..., limiter, eq1 ... eq6": the keys as a refusal lists them.
std::string PresetKeyList();

// "10 to 23000 Hz" (a linear factor names no unit after its range).
std::string RangeText(const NumberField& field);

}  // namespace zq::render
