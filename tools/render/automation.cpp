#include "automation.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <tuple>
#include <optional>
#include <numeric>

#include "echoed_text.h"
#include "preset.h"
#include "preset_keys.h"
#include "dspapi/zqdspapi.h"

namespace zq::render {
namespace {

// The kind decides both how a word is read and its size in the payload: one byte for a Switch,
// four for the others.
enum class ValueKind { Float, Switch, Integer };

struct CodeShape {
  ValueKind kind;
  int32_t count;  // -1: not a code the library reads
};

// The value kinds and counts of the codes the graph and component 0 read.
CodeShape ShapeOf(int32_t code) {
  switch (code) {
    case ZQ_PARAM_IS_ENABLED: case ZQ_IMMERSIVE_ENABLE: case ZQ_IMMERSIVE_LOCK: case ZQ_PARAM_BYPASS_ALL:
    case ZQ_PARAM_NO_BULK_CUT: case ZQ_PARAM_DISABLE_INPUT_GAIN: case ZQ_IMMERSIVE_FLAG_8:
      return {ValueKind::Switch, 1};
    case ZQ_PARAM_SOFT_MUTE_TYPE: case ZQ_PARAM_CLEAN_BUFFERS:
      return {ValueKind::Integer, 1};
    case ZQ_PARAM_OUTPUT_LEVEL: case ZQ_PARAM_OUTPUT_GAIN: case ZQ_IMMERSIVE_LEVEL: case ZQ_PARAM_INPUT_GAIN:
    case ZQ_PARAM_BULK_CUT: case ZQ_PARAM_SOFT_MUTE_TIME_MS: case ZQ_PARAM_SOFT_MUTE_MIN_GAIN:
    case ZQ_PARAM_SOFT_MUTE_MAX_GAIN: case ZQ_IMMERSIVE_LEVEL_ALT: case ZQ_IMMERSIVE_IGNORED_FLOAT:
    case ZQ_IMMERSIVE_STORED_FLOAT:
      return {ValueKind::Float, 1};
    case ZQ_IMMERSIVE_SPATIAL_GAINS:
      return {ValueKind::Float, 11};
    case ZQ_IMMERSIVE_STORED_FLOATS:
      return {ValueKind::Float, 12};
    case ZQ_IMMERSIVE_LIMITER:
      return {ValueKind::Float, 3};
    case ZQ_IMMERSIVE_EQUALISER:
      return {ValueKind::Float, 24};
    default:
      return {ValueKind::Float, -1};  // no code of the library
  }
}

// Text of blanks only gives an empty string. Dropping \r lets lines with CRLF endings parse like
// the others.
std::string Trim(const std::string& s) {
  const auto begin = s.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return "";
  return s.substr(begin, s.find_last_not_of(" \t\r") - begin + 1);
}

// The whole word must be a number, so "1.5x" fails. An empty word needs its own test, since strtod
// would leave end at the terminator and pass it as 0. strtod also accepts "inf" and "nan", which
// isfinite refuses.
bool ParseNumber(const std::string& word, double& value) {
  char* end = nullptr;
  value = std::strtod(word.c_str(), &end);
  return !word.empty() && *end == '\0' && std::isfinite(value);
}

// Reads the values of `code` as doubles (switches 0/1, code 7 types as their numbers).
bool ParseValues(const std::string& text, int32_t code, std::vector<double>& values, std::string& why) {
  const CodeShape shape = ShapeOf(code);
  if (shape.count < 0) {
    why = "code " + std::to_string(code) + " is not a parameter code of the library (docs/api.md lists them)";
    return false;
  }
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
    } else if (code == ZQ_IMMERSIVE_EQUALISER && values.size() % 4 == 0) {
      float type = 0;
      ok = ParseFilterType(word, type);
      v = type;
    } else {
      ok = ParseNumber(word, v) && (shape.kind != ValueKind::Integer || (v == std::floor(v) && std::abs(v) < 2e9));
    }
    if (!ok) {
      why = "cannot read the value \"" + Echoed(word) + "\"";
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

// Packs the values in order, with no header or padding: a switch code gives 1 byte, code 7 gives
// 24 * 4 = 96. Values stay doubles until here, so ramps are interpolated before the narrowing to
// float.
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

// One parsed line, with times still in seconds. Without a ramp, end stays 0 and `to` stays empty.
// With decibels set the values are in dB, and CallsAt converts them to linear gains.
struct Line {
  double start = 0, end = 0;
  bool ramp = false;
  int32_t code = 0;
  std::vector<double> from, to;
  bool decibels = false;
};

// The cast matters: tolower is undefined for negative char values.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// One preset key's value read and checked as the preset reads it; the values its code
// sends, in the key's units. `bands` are the designs eq lines build on.
bool KeyValues(const std::string& key, const std::string& text, const Preset& base,
               const std::array<EqualiserBand, 6>& bands, int32_t& code, std::vector<double>& values, bool& decibels,
               std::string& why) {
  Preset parsed = base;
  parsed.equaliser = bands;
  std::string error;
  if (!ParsePreset(key + " = " + Trim(text), parsed, error)) {
    why = error.substr(error.find(": ") + 2);  // without the preset's "line 1: "
    return false;
  }
  decibels = false;
  values.clear();
  if (key == "immersive" || key == "bypass") {
    code = key == "immersive" ? ZQ_IMMERSIVE_ENABLE : ZQ_PARAM_BYPASS_ALL;
    values.push_back((key == "immersive" ? parsed.immersive : parsed.bypass) ? 1 : 0);
  } else if (key == "input_gain_db" || key == "output_gain_db") {
    code = key == "input_gain_db" ? ZQ_PARAM_INPUT_GAIN : ZQ_PARAM_OUTPUT_GAIN;
    decibels = true;
    values.push_back(key == "input_gain_db" ? parsed.inputGainDb : parsed.outputGainDb);
  } else if (key == "spatial_gains") {
    code = ZQ_IMMERSIVE_SPATIAL_GAINS;
    values.assign(parsed.spatialGains->begin(), parsed.spatialGains->end());
  } else if (key == "limiter") {
    code = ZQ_IMMERSIVE_LIMITER;
    values.assign(parsed.limiter.begin(), parsed.limiter.end());
  } else {
    code = ZQ_IMMERSIVE_EQUALISER;
    for (const EqualiserBand& b : *parsed.equaliser) values.insert(values.end(), {b.type, b.frequencyHz, b.q, b.gainDb});
  }
  return true;
}

// base stays fixed for the whole text once set up; bands moves on with each eq line that is
// accepted.
struct KeyContext {
  Preset base;
  std::array<EqualiserBand, 6> bands;
};

bool ParseKeyLine(const std::string& key, const std::string& rest, Line& line, KeyContext& context, std::string& why) {
  if (!FindPresetKey(key)) {
    why = "unknown key \"" + Echoed(key) + "\" (keys: " + PresetKeyList() + ", or a parameter code)";
    return false;
  }
  const bool eq = key.rfind("eq", 0) == 0;
  const size_t band = eq ? static_cast<size_t>(key[2] - '1') : 0;
  if (!line.ramp) {
    if (!KeyValues(key, rest, context.base, context.bands, line.code, line.from, line.decibels, why)) return false;
    if (eq) context.bands[band] = {static_cast<float>(line.from[4 * band]), static_cast<float>(line.from[4 * band + 1]),
                                   static_cast<float>(line.from[4 * band + 2]), static_cast<float>(line.from[4 * band + 3])};
    return true;
  }
  const auto arrow = rest.find("->");
  if (arrow == std::string::npos) {
    why = "a ramp needs \"FROM... -> TO...\"";
    return false;
  }
  if (key == "immersive" || key == "bypass") {
    why = key + " cannot ramp (a switch)";
    return false;
  }
  if (!KeyValues(key, rest.substr(0, arrow), context.base, context.bands, line.code, line.from, line.decibels, why) ||
      !KeyValues(key, rest.substr(arrow + 2), context.base, context.bands, line.code, line.to, line.decibels, why)) {
    return false;
  }
  if (eq) {
    if (line.from[4 * band] != line.to[4 * band]) {
      why = "a ramp cannot change a filter type";
      return false;
    }
    context.bands[band] = {static_cast<float>(line.to[4 * band]), static_cast<float>(line.to[4 * band + 1]),
                           static_cast<float>(line.to[4 * band + 2]), static_cast<float>(line.to[4 * band + 3])};
  }
  return true;
}

// The upper limit also keeps block numbers well inside int64_t, whatever the sample rate and block
// size.
bool ParseTime(const std::string& word, double& seconds) {
  return ParseNumber(word, seconds) && seconds >= 0 && seconds < 1e6;
}

bool ParseLine(const std::string& content, Line& line, KeyContext& context, std::string& why) {
  std::istringstream in(content);
  std::string when, code;
  in >> when >> code;
  std::string rest;
  std::getline(in, rest);
  const auto dots = when.find("..");
  line.ramp = dots != std::string::npos;
  if (line.ramp ? !(ParseTime(when.substr(0, dots), line.start) && ParseTime(when.substr(dots + 2), line.end))
                : !ParseTime(when, line.start)) {
    why = "cannot read the time \"" + Echoed(when) + "\"";
    return false;
  }
  if (line.ramp && line.end < line.start) {
    why = "the ramp " + when + " is reversed: it ends before it starts (START..END with START at most END)";
    return false;
  }
  double c = 0;
  if (!code.empty() && (std::isalpha(static_cast<unsigned char>(code[0])) || code[0] == '_')) {
    return ParseKeyLine(Lower(code), rest, line, context, why);
  }
  if (!ParseNumber(code, c) || c != std::floor(c) || std::abs(c) > 1e9) {
    why = "cannot read the code \"" + Echoed(code) + "\"";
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
  for (size_t i = 0; line.code == ZQ_IMMERSIVE_EQUALISER && i < line.from.size(); i += 4) {
    if (line.from[i] != line.to[i]) {
      why = "a code 7 ramp cannot change a filter type";
      return false;
    }
  }
  return true;
}

// A parameter follows one ramp at a time: where a ramp and another change of its code
// share blocks beyond one end, the later line's value would replace the ramp's in every
// shared block and the level jump between them. Back-to-back changes, one ending in the
// block where the next starts, are fine (the later line's value holds there), and so
// are single changes in one block. Returns a pair that overlaps. One sweep per code in
// block order, so that a long generated automation is checked in n log n, not n^2.
std::optional<std::pair<size_t, size_t>> FindOverlap(const std::vector<AutomationChange>& changes) {
  const auto ramps = [&](size_t i) { return changes[i].firstBlock != changes[i].lastBlock; };
  std::vector<size_t> order(changes.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return std::tie(changes[a].code, changes[a].firstBlock, a) < std::tie(changes[b].code, changes[b].firstBlock, b);
  });
  constexpr size_t kNone = SIZE_MAX;
  size_t furthest = kNone;  // of the changes before, the one that ends last
  size_t furthestRamp = kNone;  // of the ramps that started in an earlier block, the one that ends last
  size_t pendingRamp = kNone;  // of the ramps that start in the current block, the one that ends last
  const auto later = [&](size_t kept, size_t other) {
    return kept == kNone || changes[other].lastBlock > changes[kept].lastBlock ? other : kept;
  };
  for (size_t k = 0; k < order.size(); ++k) {
    const size_t y = order[k];
    if (k > 0 && changes[order[k - 1]].code != changes[y].code) furthest = furthestRamp = pendingRamp = kNone;
    if (pendingRamp != kNone && changes[pendingRamp].firstBlock < changes[y].firstBlock) {
      furthestRamp = later(furthestRamp, pendingRamp);
      pendingRamp = kNone;
    }
    // A ramp overlaps whatever before it reaches past its first block; a single change
    // overlaps a ramp that started before its block and ends after it.
    const size_t against = ramps(y) ? furthest : furthestRamp;
    if (against != kNone && changes[against].lastBlock > changes[y].firstBlock) return std::make_pair(against, y);
    furthest = later(furthest, y);
    if (ramps(y)) pendingRamp = later(pendingRamp, y);
  }
  return std::nullopt;
}

}  // namespace

bool ParseAutomation(const std::string& text, int32_t blockFrames, int32_t sampleRate, Automation& automation,
                     std::string& error, const Preset* preset) {
  KeyContext context;
  if (preset) {
    context.base = *preset;
  } else {
    ParsePreset(kDefaultPresetText, context.base, error);
  }
  if (!context.base.equaliser) {
    context.base.equaliser = std::array<EqualiserBand, 6>{};
    for (EqualiserBand& b : *context.base.equaliser) b = {99, 0, 0, 0};
  }
  if (!context.base.spatialGains) context.base.spatialGains = std::array<float, 11>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  context.bands = *context.base.equaliser;
  error.clear();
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
  std::vector<int> lineOf;  // each change's line number
  std::istringstream lines(WithoutByteOrderMark(text));
  std::string raw;
  for (int number = 1; std::getline(lines, raw); ++number) {
    const std::string content = Trim(raw.substr(0, raw.find('#')));
    if (content.empty()) continue;
    Line line;
    std::string why;
    if (!ParseLine(content, line, context, why)) {
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    }
    const int64_t first = blockAt(line.start);
    const int64_t last = line.ramp ? blockAt(line.end) : first;
    const AutomationChange change{first, last, line.code, line.from, line.ramp ? line.to : line.from, line.decibels};
    changes.push_back(change);
    lineOf.push_back(number);
  }
  if (const auto clash = FindOverlap(changes)) {
    const int early = std::min(lineOf[clash->first], lineOf[clash->second]);
    const int late = std::max(lineOf[clash->first], lineOf[clash->second]);
    error = "line " + std::to_string(late) + ": it overlaps the change of line " + std::to_string(early) +
            " (both set code " + std::to_string(changes[clash->first].code) +
            "); a parameter follows one ramp at a time: let one end where the next starts";
    return false;
  }
  automation.changes = std::move(changes);
  return true;
}

AutomationCall AutomationChange::CallAt(int64_t block) const {
  const int64_t span = lastBlock - firstBlock;
  std::vector<double> values = to;
  if (span > 0 && block < lastBlock) {
    const double t = static_cast<double>(block - firstBlock) / static_cast<double>(span);
    for (size_t i = 0; i < values.size(); ++i) {
      // A frequency sweeps in equal steps of pitch (each block the same ratio), as the
      // ear hears it and as a sweep is read on a log axis; every other value (gains in
      // dB among them, which so ramp linearly in dB) steps evenly.
      const bool frequency = code == ZQ_IMMERSIVE_EQUALISER && i % 4 == 1 && from[i] > 0 && to[i] > 0;
      values[i] = frequency ? from[i] * std::pow(to[i] / from[i], t) : from[i] + (to[i] - from[i]) * t;
    }
  }
  if (decibels) {
    for (double& v : values) v = std::pow(10.0, v / 20.0);
  }
  return {code, Payload(code, values)};
}

std::vector<AutomationCall> Automation::CallsAt(int64_t block) const {
  std::vector<AutomationCall> calls;
  for (const AutomationChange& c : changes) {
    if (block >= c.firstBlock && block <= c.lastBlock) calls.push_back(c.CallAt(block));
  }
  return calls;
}

AutomationCursor::AutomationCursor(const Automation& automation) : automation_(automation) {
  byStart_.resize(automation.changes.size());
  std::iota(byStart_.begin(), byStart_.end(), size_t{0});
  std::stable_sort(byStart_.begin(), byStart_.end(), [&](size_t a, size_t b) {
    return automation.changes[a].firstBlock < automation.changes[b].firstBlock;
  });
}

std::vector<AutomationCall> AutomationCursor::CallsAt(int64_t block) {
  const std::vector<AutomationChange>& changes = automation_.changes;
  for (; next_ < byStart_.size() && changes[byStart_[next_]].firstBlock <= block; ++next_) active_.insert(byStart_[next_]);
  std::vector<AutomationCall> calls;
  for (auto it = active_.begin(); it != active_.end();) {
    const AutomationChange& c = changes[*it];
    if (c.lastBlock < block) {
      it = active_.erase(it);
      continue;
    }
    if (block >= c.firstBlock) calls.push_back(c.CallAt(block));
    ++it;
  }
  return calls;
}

}  // namespace zq::render
