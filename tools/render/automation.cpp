#include "automation.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "preset.h"

namespace zq::render {
namespace {

enum class ValueKind { Float, Switch, Integer };

struct CodeShape {
  ValueKind kind;
  int32_t count;  // 0: any number of floats
};

// The value kinds and counts of the codes the graph and component 0 read.
CodeShape ShapeOf(int32_t code) {
  switch (code) {
    case -2: case -6: case -9: case -18: case -19: case -29: case 8:
      return {ValueKind::Switch, 1};
    case -32: case -33:
      return {ValueKind::Integer, 1};
    case -4: case -5: case -12: case -22: case -24: case -27: case -28: case -31: case 1: case 2: case 4:
      return {ValueKind::Float, 1};
    case 3:
      return {ValueKind::Float, 11};
    case 5:
      return {ValueKind::Float, 12};
    case 6:
      return {ValueKind::Float, 3};
    case 7:
      return {ValueKind::Float, 24};
    default:
      return {ValueKind::Float, 0};
  }
}

std::string Trim(const std::string& s) {
  const auto begin = s.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return "";
  return s.substr(begin, s.find_last_not_of(" \t\r") - begin + 1);
}

bool ParseNumber(const std::string& word, double& value) {
  char* end = nullptr;
  value = std::strtod(word.c_str(), &end);
  return !word.empty() && *end == '\0' && std::isfinite(value);
}

// Reads the values of `code` as doubles (switches 0/1, code 7 types as their numbers).
bool ParseValues(const std::string& text, int32_t code, std::vector<double>& values, std::string& why) {
  const CodeShape shape = ShapeOf(code);
  std::istringstream in(text);
  std::string word;
  values.clear();
  while (in >> word) {
    double v = 0;
    bool ok = false;
    if (shape.kind == ValueKind::Switch) {
      bool on = false;
      ok = ParseSwitch(word, on);
      v = on ? 1 : 0;
    } else if (code == 7 && values.size() % 4 == 0) {
      float type = 0;
      ok = ParseFilterType(word, type);
      v = type;
    } else {
      ok = ParseNumber(word, v) && (shape.kind != ValueKind::Integer || (v == std::floor(v) && std::abs(v) < 2e9));
    }
    if (!ok) {
      why = "cannot read the value \"" + word + "\"";
      return false;
    }
    values.push_back(v);
  }
  if (values.empty() || (shape.count > 0 && static_cast<int32_t>(values.size()) != shape.count)) {
    why = "code " + std::to_string(code) + " takes " +
          (shape.count > 0 ? std::to_string(shape.count) : std::string("one or more")) +
          (shape.count == 1 ? " value" : " values") + ", not " + std::to_string(values.size());
    return false;
  }
  return true;
}

std::vector<uint8_t> Payload(int32_t code, const std::vector<double>& values) {
  std::vector<uint8_t> bytes;
  for (double v : values) {
    const ValueKind kind = ShapeOf(code).kind;
    if (kind == ValueKind::Switch) {
      bytes.push_back(v != 0 ? 1 : 0);
      continue;
    }
    uint8_t word[4];
    if (kind == ValueKind::Integer) {
      const int32_t i = static_cast<int32_t>(v);
      std::memcpy(word, &i, 4);
    } else {
      const float f = static_cast<float>(v);
      std::memcpy(word, &f, 4);  // little-endian singles, as the wire has them
    }
    bytes.insert(bytes.end(), word, word + 4);
  }
  return bytes;
}

struct Line {
  double start = 0, end = 0;
  bool ramp = false;
  int32_t code = 0;
  std::vector<double> from, to;
};

bool ParseTime(const std::string& word, double& seconds) {
  return ParseNumber(word, seconds) && seconds >= 0 && seconds < 1e6;
}

bool ParseLine(const std::string& content, Line& line, std::string& why) {
  std::istringstream in(content);
  std::string when, code;
  in >> when >> code;
  std::string rest;
  std::getline(in, rest);
  const auto dots = when.find("..");
  line.ramp = dots != std::string::npos;
  if (line.ramp ? !(ParseTime(when.substr(0, dots), line.start) && ParseTime(when.substr(dots + 2), line.end) &&
                    line.end >= line.start)
                : !ParseTime(when, line.start)) {
    why = "cannot read the time \"" + when + "\"";
    return false;
  }
  double c = 0;
  if (!ParseNumber(code, c) || c != std::floor(c) || std::abs(c) > 1e9) {
    why = "cannot read the code \"" + code + "\"";
    return false;
  }
  line.code = static_cast<int32_t>(c);
  if (!line.ramp) return ParseValues(rest, line.code, line.from, why);
  const auto arrow = rest.find("->");
  if (arrow == std::string::npos) {
    why = "a ramp needs \"FROM... -> TO...\"";
    return false;
  }
  if (ShapeOf(line.code).kind != ValueKind::Float) {
    why = "code " + std::to_string(line.code) + " cannot ramp (not a float)";
    return false;
  }
  if (!ParseValues(rest.substr(0, arrow), line.code, line.from, why) ||
      !ParseValues(rest.substr(arrow + 2), line.code, line.to, why)) {
    return false;
  }
  if (line.from.size() != line.to.size()) {
    why = "the ramp's ends have different value counts";
    return false;
  }
  for (size_t i = 0; line.code == 7 && i < line.from.size(); i += 4) {
    if (line.from[i] != line.to[i]) {
      why = "a code 7 ramp cannot change a filter type";
      return false;
    }
  }
  return true;
}

}  // namespace

bool ParseAutomation(const std::string& text, int32_t blockFrames, int32_t sampleRate, Automation& automation,
                     std::string& error) {
  // Without a grid no time names a block (0 / 0 frames per second is not a number).
  if (blockFrames <= 0 || sampleRate <= 0) {
    error = "the block grid needs a positive block size and sample rate";
    return false;
  }
  const double blocksPerSecond = static_cast<double>(sampleRate) / blockFrames;
  // The first block that starts at or after `seconds` (a hair of tolerance so that
  // 1.01 s lands on block 101, not 102, despite its binary form).
  auto blockAt = [&](double seconds) { return static_cast<int64_t>(std::ceil(seconds * blocksPerSecond - 1e-6)); };
  std::vector<AutomationChange> changes;
  std::istringstream lines(text);
  std::string raw;
  for (int number = 1; std::getline(lines, raw); ++number) {
    const std::string content = Trim(raw.substr(0, raw.find('#')));
    if (content.empty()) continue;
    Line line;
    std::string why;
    if (!ParseLine(content, line, why)) {
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    }
    const int64_t first = blockAt(line.start);
    const int64_t last = line.ramp ? blockAt(line.end) : first;
    changes.push_back({first, last, line.code, line.from, line.ramp ? line.to : line.from});
  }
  automation.changes = std::move(changes);
  return true;
}

std::vector<std::pair<int32_t, std::vector<uint8_t>>> Automation::CallsAt(int64_t block) const {
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> calls;
  for (const AutomationChange& c : changes) {
    if (block < c.firstBlock || block > c.lastBlock) continue;
    const int64_t span = c.lastBlock - c.firstBlock;
    std::vector<double> values = c.to;
    if (span > 0 && block < c.lastBlock) {
      const double t = static_cast<double>(block - c.firstBlock) / static_cast<double>(span);
      for (size_t i = 0; i < values.size(); ++i) values[i] = c.from[i] + (c.to[i] - c.from[i]) * t;
    }
    calls.emplace_back(c.code, Payload(c.code, values));
  }
  return calls;
}

}  // namespace zq::render
