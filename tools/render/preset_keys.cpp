#include "preset_keys.h"

#include <charconv>
#include <string>
#include <cstring>


namespace zq::render {
namespace {

// The ranges, from what the library's words and designs hold:
// - Gains applied by the graph (input, output) and the eleven spatial gains are Q2.29
//   words: they span -4 .. +4 (+12.04 dB). The chain has 12 dB of headroom above a
//   full-scale input, so +12 dB of input gain already uses all of it.
// - The limiter measures levels in dB inside the chain, 12 dB below the output's full
//   scale (a threshold T acts from about T + 12 dBFS out); its level reading
//   levels off near -27 dB, so thresholds below -24 dB are never reached. Its gain word
//   is valid below 4 (+12 dB), which bounds the makeup. A ratio below 1 would expand.
// - A design's boost multiplies the signal inside the chain (12 dB of headroom): +12 dB
//   at most. Frequencies from 10 Hz to 23 kHz and Q up to 10 keep the poles at least a
//   few hundred steps of the 24-bit coefficient words inside the unit circle, so the
//   quantised filters stay stable.
constexpr NumberField kGain[] = {{"gain", "gain", "dB", -60.0f, 12.0f, 0.1f}};
constexpr NumberField kSpatialGains[] = {
    {"g0", "g0", "linear", -4.0f, 4.0f, 0.01f}, {"g1", "g1", "linear", -4.0f, 4.0f, 0.01f},
    {"g2", "g2", "linear", -4.0f, 4.0f, 0.01f}, {"g3", "g3", "linear", -4.0f, 4.0f, 0.01f},
    {"g4", "g4", "linear", -4.0f, 4.0f, 0.01f}, {"g5", "g5", "linear", -4.0f, 4.0f, 0.01f},
    {"g6", "g6", "linear", -4.0f, 4.0f, 0.01f}, {"g7", "g7", "linear", -4.0f, 4.0f, 0.01f},
    {"g8", "g8", "linear", -4.0f, 4.0f, 0.01f}, {"g9", "g9", "linear", -4.0f, 4.0f, 0.01f},
    {"g10", "g10", "linear", -4.0f, 4.0f, 0.01f}};
constexpr NumberField kLimiter[] = {{"threshold", "threshold", "dB", -24.0f, 0.0f, 0.1f},
                                    {"ratio", "ratio", "", 1.0f, 100.0f, 0.1f},
                                    {"makeup", "makeup", "dB", -24.0f, 12.0f, 0.1f}};
constexpr NumberField kBand[] = {{"frequency", "frequency", "Hz", 10.0f, 23000.0f, 1.0f},
                                 {"q", "Q", "", 0.05f, 10.0f, 0.01f},
                                 {"gain", "gain", "dB", -24.0f, 12.0f, 0.1f}};

constexpr PresetKey kKeys[] = {
    {"immersive", KeyKind::Switch, "the immersive effect on or off", {}},
    {"bypass", KeyKind::Switch, "the whole graph passes the audio untouched", {}},
    {"input_gain_db", KeyKind::Numbers, "the graph's input gain", kGain},
    {"output_gain_db", KeyKind::Numbers, "output gain of the graph", kGain},
    {"spatial_gains", KeyKind::Numbers, "the eleven mixing gains of the virtualiser", kSpatialGains},
    {"limiter", KeyKind::Numbers, "output limiter: threshold, ratio, makeup", kLimiter},
    {"eq1", KeyKind::Band, "front pair in the upmix", kBand},
    {"eq2", KeyKind::Band, "centre", kBand},
    {"eq3", KeyKind::Band, "surround pair", kBand},
    {"eq4", KeyKind::Band, "direct path, first", kBand},
    {"eq5", KeyKind::Band, "direct path, second", kBand},
    {"eq6", KeyKind::Band, "final pair", kBand},
};

constexpr FilterType kFilterTypes[] = {{"peaking", 1},  {"lowpass", 2},   {"highpass", 3},
                                       {"lowshelf", 4}, {"highshelf", 5}, {"flat", kFlatFilter}};

}  // namespace

std::string FloatText(float v) {
  char text[32];
  const auto [end, failed] = std::to_chars(text, text + sizeof text, v);
  return failed == std::errc() ? std::string(text, end) : std::string("nan");
}

std::span<const PresetKey> PresetKeys() { return kKeys; }

const PresetKey* FindPresetKey(std::string_view key) {
  for (const PresetKey& k : kKeys) {
    if (key == k.key) return &k;
  }
  return nullptr;
}

std::span<const FilterType> FilterTypes() { return kFilterTypes; }

std::string PresetKeyList() {
  std::string list;
  const char* firstBand = nullptr;
  const char* lastBand = nullptr;
  for (const PresetKey& k : kKeys) {
    if (k.kind == KeyKind::Band) {
      if (!firstBand) firstBand = k.key;
      lastBand = k.key;
      continue;
    }
    list += (list.empty() ? "" : ", ") + std::string(k.key);
  }
  if (firstBand) list += ", " + std::string(firstBand) + " ... " + lastBand;
  return list;
}

std::string RangeText(const NumberField& field) {
  const bool named = *field.unit && std::strcmp(field.unit, "linear") != 0;
  return FloatText(field.min) + " to " + FloatText(field.max) + (named ? std::string(" ") + field.unit : "");
}

}  // namespace zq::render
