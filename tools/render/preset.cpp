#include "preset.h"

#include "preset_keys.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

#include "echoed_text.h"

namespace zq::render {

const char kDefaultPresetText[] = R"(# zelkav-render default preset
immersive = on
bypass = off
input_gain_db = 0          # unity from the file to the output
output_gain_db = -3        # room for what the limiter lets through
spatial_gains = 0.5 0.5 0.7 1 1 1 0.8 0.6 0.8 1 0.7
limiter = -14 10 0         # threshold dB, ratio, makeup dB (docs/presets.md, levels)
eq1 = highshelf 1000 1 -3  # front pair in the upmix
eq2 = highshelf 1000 1 -4.5  # centre
eq3 = highshelf 1000 1 -6  # surround pair
eq4 = flat 0 0 0           # direct path, first
eq5 = peaking 3000 1.5 2   # direct path, second
eq6 = lowshelf 150 0.7 2   # final pair
)";

namespace {

// The keys, their ranges and the filter types are preset_keys.h's.
const NumberField& GainField() { return FindPresetKey("input_gain_db")->fields[0]; }
std::span<const NumberField> SpatialFields() { return FindPresetKey("spatial_gains")->fields; }
std::span<const NumberField> LimiterFields() { return FindPresetKey("limiter")->fields; }
std::span<const NumberField> BandFields() { return FindPresetKey("eq1")->fields; }

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  const auto begin = s.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return "";
  const auto end = s.find_last_not_of(" \t\r");
  return s.substr(begin, end - begin + 1);
}

std::string Number(float v) { return FloatText(v); }

// Empty when `v` lies in the field's range, else "LABEL V is out of range (MIN to MAX UNIT)".
std::string Check(const NumberField& field, float v, const char* label = nullptr) {
  if (v >= field.min && v <= field.max) return "";
  return std::string(label ? label : field.label) + " " + Number(v) + " is out of range (" + RangeText(field) + ")";
}

bool ParseFloat(const std::string& word, float& value) {
  char* end = nullptr;
  const float v = std::strtof(word.c_str(), &end);
  if (word.empty() || *end != '\0' || !std::isfinite(v)) return false;
  value = v;
  return true;
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Reads exactly `count` numbers; else says what is wrong.
std::string ParseFloats(const std::vector<std::string>& words, size_t first, float* values, size_t count) {
  if (words.size() - first != count) {
    return "expected " + std::to_string(count) + (count == 1 ? " number" : " numbers") + ", found " +
           std::to_string(words.size() - first);
  }
  for (size_t i = 0; i < count; ++i) {
    if (ParseFloat(words[first + i], values[i])) continue;
    // Appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) on a literal
    // added to a temporary string.
    std::string message = "\"";
    message += Echoed(words[first + i]);
    message += "\" is not a number";
    return message;
  }
  return "";
}

std::string FormOf(const std::string& key) {
  if (key == "immersive" || key == "bypass") return key + " = on|off";
  if (key == "input_gain_db" || key == "output_gain_db") return key + " = DB, " + RangeText(GainField());
  if (key == "spatial_gains") {
    return "spatial_gains = G0 ... G10, eleven linear gains, each " + RangeText(SpatialFields()[0]);
  }
  const auto fields = [](std::span<const NumberField> all) {
    std::string text;
    for (const NumberField& f : all) {
      text += ", ";
      text += f.label;
      text += ' ';
      text += RangeText(f);
    }
    return text;
  };
  if (key == "limiter") return "limiter = THRESHOLD_DB RATIO MAKEUP_DB" + fields(LimiterFields());
  std::string types;
  for (const FilterType& t : FilterTypes()) {
    if (!types.empty()) types += '|';
    types += t.name;
  }
  return key + " = TYPE FREQUENCY_HZ Q GAIN_DB, TYPE " + types + fields(BandFields());
}

std::string ParseBand(const std::vector<std::string>& words, EqualiserBand& band) {
  if (words.empty()) return "no filter type";
  EqualiserBand parsed{};
  if (!ParseFilterType(words[0], parsed.type)) return "unknown filter type " + Quoted(words[0]);
  float numbers[3];
  if (std::string problem = ParseFloats(words, 1, numbers, 3); !problem.empty()) return problem;
  parsed.frequencyHz = numbers[0];
  parsed.q = numbers[1];
  parsed.gainDb = numbers[2];
  if (std::string problem = CheckBand(parsed); !problem.empty()) return problem;
  band = parsed;
  return "";
}

// Parses one key's value into `preset` (or `bands`); empty when it was taken.
std::string ParseValue(const std::string& key, const std::string& value, Preset& preset,
                       std::array<EqualiserBand, 6>& bands) {
  const std::vector<std::string> words = Words(value);
  if (key == "immersive" || key == "bypass") {
    bool& target = key == "immersive" ? preset.immersive : preset.bypass;
    return words.size() == 1 && ParseSwitch(words[0], target) ? "" : "not on or off";
  }
  if (key == "input_gain_db" || key == "output_gain_db") {
    float v;
    if (std::string problem = ParseFloats(words, 0, &v, 1); !problem.empty()) return problem;
    if (std::string problem = Check(GainField(), v); !problem.empty()) return problem;
    (key == "input_gain_db" ? preset.inputGainDb : preset.outputGainDb) = v;
    return "";
  }
  if (key == "spatial_gains") {
    std::array<float, 11> gains{};
    if (std::string problem = ParseFloats(words, 0, gains.data(), gains.size()); !problem.empty()) return problem;
    for (size_t i = 0; i < gains.size(); ++i) {
      if (std::string problem = Check(SpatialFields()[i], gains[i]); !problem.empty()) return problem;
    }
    preset.spatialGains = gains;
    return "";
  }
  if (key == "limiter") {
    std::array<float, 3> v{};
    if (std::string problem = ParseFloats(words, 0, v.data(), 3); !problem.empty()) return problem;
    for (size_t i = 0; i < v.size(); ++i) {
      if (std::string problem = Check(LimiterFields()[i], v[i]); !problem.empty()) return problem;
    }
    preset.limiter = v;
    return "";
  }
  return ParseBand(words, bands[static_cast<size_t>(key[2] - '1')]);
}

bool IsKey(const std::string& key) { return FindPresetKey(key) != nullptr; }

}  // namespace

std::string WithoutByteOrderMark(const std::string& text) {
  // Some editors begin a UTF-8 text file with the byte-order mark; it is no part of the
  // first key.
  return text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text;
}

bool ParseSwitch(const std::string& text, bool& value) {
  const std::string word = Lower(text);
  if (word == "on" || word == "1" || word == "true") return value = true, true;
  if (word == "off" || word == "0" || word == "false") return value = false, true;
  return false;
}

bool ParseFilterType(const std::string& word, float& type) {
  const std::string lower = Lower(word);
  for (const FilterType& t : FilterTypes()) {
    if (lower == t.name || lower == std::to_string(t.number)) return type = static_cast<float>(t.number), true;
  }
  return false;
}

std::string CheckBand(const EqualiserBand& band) {
  if (static_cast<int>(band.type) == kFlatFilter) return "";  // passes the audio; its numbers are not used
  const float values[] = {band.frequencyHz, band.q, band.gainDb};
  for (size_t i = 0; i < std::size(values); ++i) {
    if (std::string problem = Check(BandFields()[i], values[i]); !problem.empty()) return problem;
  }
  return "";
}

bool ParsePreset(const std::string& text, Preset& preset, std::string& error) {
  // Bands not named in the text stay flat, or keep what an earlier preset set.
  std::array<EqualiserBand, 6> bands{};
  if (preset.equaliser) {
    bands = *preset.equaliser;
  } else {
    for (auto& b : bands) b = {kFlatFilter, 0, 0, 0};
  }
  Preset parsed = preset;
  bool anyBand = false;
  std::set<std::string> seen;
  std::istringstream lines(WithoutByteOrderMark(text));
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    const std::string content = Trim(line.substr(0, line.find('#')));
    if (content.empty()) continue;
    const std::string where = "line " + std::to_string(number) + ": ";
    const auto equals = content.find('=');
    if (equals == std::string::npos) {
      error = where + "\"" + Echoed(content) + "\" is not KEY = VALUE";
      return false;
    }
    const std::string key = Lower(Trim(content.substr(0, equals)));
    const std::string value = Trim(content.substr(equals + 1));
    if (!IsKey(key)) {
      error = where + "unknown key \"" + Echoed(key) + "\" (keys: " + PresetKeyList() + ")";
      return false;
    }
    if (!seen.insert(key).second) {
      error = where + key + " is given a second time (each key once)";
      return false;
    }
    if (std::string problem = ParseValue(key, value, parsed, bands); !problem.empty()) {
      error = where + key + " = " + Echoed(value) + ": " + problem + "; expected " + FormOf(key);
      return false;
    }
    anyBand = anyBand || key.rfind("eq", 0) == 0;
  }
  if (anyBand) parsed.equaliser = bands;
  preset = parsed;
  return true;
}

std::string FormatPreset(const Preset& preset) {
  std::ostringstream out;
  out << "immersive = " << (preset.immersive ? "on" : "off") << "\n";
  out << "bypass = " << (preset.bypass ? "on" : "off") << "\n";
  out << "input_gain_db = " << Number(preset.inputGainDb) << "\n";
  out << "output_gain_db = " << Number(preset.outputGainDb) << "\n";
  if (preset.spatialGains) {
    out << "spatial_gains =";
    for (float g : *preset.spatialGains) out << " " << Number(g);
    out << "\n";
  }
  out << "limiter = " << Number(preset.limiter[0]) << " " << Number(preset.limiter[1]) << " "
      << Number(preset.limiter[2]) << "\n";
  if (preset.equaliser) {
    for (size_t i = 0; i < preset.equaliser->size(); ++i) {
      const EqualiserBand& b = (*preset.equaliser)[i];
      const char* name = "flat";
      for (const FilterType& t : FilterTypes()) {
        if (static_cast<int>(b.type) == t.number) name = t.name;
      }
      out << "eq" << i + 1 << " = " << name << " " << Number(b.frequencyHz) << " " << Number(b.q) << " "
          << Number(b.gainDb) << "\n";
    }
  }
  return out.str();
}

}  // namespace zq::render
