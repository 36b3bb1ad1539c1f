#include "preset.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace zq::render {

const char kDefaultPresetText[] = R"(# zelkav-render default preset
immersive = on
input_gain_db = 6.0206     # unity through the graph (its default input gain is a half)
output_gain_db = 0
spatial_gains = 0.5 0.5 0.7 1 1 1 0.8 0.6 0.8 1 0.7
limiter = -1 10 0          # threshold dB, ratio, makeup dB
eq1 = highshelf 1000 1 -3  # front pair in the upmix
eq2 = highshelf 1000 1 -4.5  # centre
eq3 = highshelf 1000 1 -6  # surround pair
eq4 = flat 0 0 0           # direct path, first
eq5 = peaking 3000 1.5 2   # direct path, second
eq6 = lowshelf 150 0.7 2   # final pair
)";

namespace {

std::string Trim(const std::string& s) {
  const auto begin = s.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return "";
  const auto end = s.find_last_not_of(" \t\r");
  return s.substr(begin, end - begin + 1);
}

bool ParseFloat(const std::string& word, float& value) {
  char* end = nullptr;
  const float v = std::strtof(word.c_str(), &end);
  if (word.empty() || *end != '\0' || !std::isfinite(v)) return false;
  value = v;
  return true;
}

// Reads exactly `count` numbers.
bool ParseFloats(const std::string& text, float* values, size_t count) {
  std::istringstream in(text);
  std::string word;
  size_t n = 0;
  while (in >> word) {
    if (n == count || !ParseFloat(word, values[n])) return false;
    ++n;
  }
  return n == count;
}

bool ParseBand(const std::string& text, EqualiserBand& band) {
  std::istringstream in(text);
  std::string type, rest;
  if (!(in >> type) || !ParseFilterType(type, band.type)) return false;
  std::getline(in, rest);
  float numbers[3];
  if (!ParseFloats(rest, numbers, 3)) return false;
  band.frequencyHz = numbers[0];
  band.q = numbers[1];
  band.gainDb = numbers[2];
  return true;
}

}  // namespace

bool ParseSwitch(const std::string& text, bool& value) {
  if (text == "on" || text == "1" || text == "true") return value = true, true;
  if (text == "off" || text == "0" || text == "false") return value = false, true;
  return false;
}

bool ParseFilterType(const std::string& word, float& type) {
  static const struct {
    const char* name;
    float type;
  } kNames[] = {{"peaking", 1}, {"lowpass", 2}, {"highpass", 3}, {"lowshelf", 4}, {"highshelf", 5}, {"flat", 99}};
  for (const auto& n : kNames) {
    if (word == n.name) return type = n.type, true;
  }
  return ParseFloat(word, type) && type >= 1 && type <= 99;
}

bool ParsePreset(const std::string& text, Preset& preset, std::string& error) {
  // Bands not named in the text stay flat, or keep what an earlier preset set.
  std::array<EqualiserBand, 6> bands{};
  if (preset.equaliser) {
    bands = *preset.equaliser;
  } else {
    for (auto& b : bands) b = {99, 0, 0, 0};
  }
  bool anyBand = false;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    const std::string content = Trim(line.substr(0, line.find('#')));
    if (content.empty()) continue;
    const auto equals = content.find('=');
    const std::string key = Trim(content.substr(0, equals));
    const std::string value = equals == std::string::npos ? "" : Trim(content.substr(equals + 1));
    bool ok = equals != std::string::npos;
    if (!ok) {
    } else if (key == "immersive") {
      ok = ParseSwitch(value, preset.immersive);
    } else if (key == "bypass") {
      ok = ParseSwitch(value, preset.bypass);
    } else if (key == "input_gain_db") {
      ok = ParseFloat(value, preset.inputGainDb);
    } else if (key == "output_gain_db") {
      ok = ParseFloat(value, preset.outputGainDb);
    } else if (key == "spatial_gains") {
      std::array<float, 11> gains{};
      ok = ParseFloats(value, gains.data(), gains.size());
      if (ok) preset.spatialGains = gains;
    } else if (key == "limiter") {
      ok = ParseFloats(value, preset.limiter.data(), 3);
    } else if (key.size() == 3 && key.compare(0, 2, "eq") == 0 && key[2] >= '1' && key[2] <= '6') {
      ok = ParseBand(value, bands[key[2] - '1']);
      anyBand = anyBand || ok;
    } else {
      error = "line " + std::to_string(number) + ": unknown key \"" + key + "\"";
      return false;
    }
    if (!ok) {
      error = "line " + std::to_string(number) + ": cannot read \"" + content + "\"";
      return false;
    }
  }
  if (anyBand) preset.equaliser = bands;
  return true;
}

}  // namespace zq::render
