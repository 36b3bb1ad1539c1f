/*
 * Builds one JSON object from the shared key and filter tables plus the values of the preset
 * passed in. PresetKeysJson walks the tables in their own order, and its floats go through Plain,
 * so limits and defaults are rounded alike.
 */
#include "preset_keys_json.h"

#include <string>
#include <vector>

#include "preset.h"
#include "preset_keys.h"

namespace zq::render {
namespace {

// The float as the double its shortest text reads as: JSON shows 0.1, not the float's
// 0.10000000149011612.
double Plain(float v) { return std::stod(FloatText(v)); }

const char* KindName(KeyKind kind) {
  switch (kind) {
    case KeyKind::Switch: return "switch";
    case KeyKind::Numbers: return "numbers";
    // Band leaves the switch for the return below it; with no default label, a compiler can warn
    // when a new kind has no case.
    case KeyKind::Band: break;
  }
  return "band";
}

const char* FilterName(float type) {
  for (const FilterType& t : FilterTypes()) {
    // The band holds its type as a float; the cast drops any fraction, so 2.7 is looked up as 2.
    if (static_cast<int>(type) == t.number) return t.name;
  }
  // A number missing from the table also comes out as "flat".
  return "flat";
}

}  // namespace

nlohmann::json PresetKeysJson(const Preset& defaults) {
  nlohmann::json keys = nlohmann::json::array();
  std::vector<std::string> typeNames;
  nlohmann::json types = nlohmann::json::array();
  for (const FilterType& t : FilterTypes()) {
    typeNames.emplace_back(t.name);
    types.push_back({{"name", t.name}, {"number", t.number}});
  }
  for (const PresetKey& k : PresetKeys()) {
    nlohmann::json entry = {{"key", k.key}, {"description", k.description}, {"kind", KindName(k.kind)}};
    if (k.kind == KeyKind::Band) entry["types"] = typeNames;
    // A switch gets no "fields" member at all, rather than an empty list.
    if (k.kind != KeyKind::Switch) {
      entry["fields"] = nlohmann::json::array();
      for (const NumberField& f : k.fields) {
        entry["fields"].push_back(
            {{"name", f.name}, {"unit", f.unit}, {"min", Plain(f.min)}, {"max", Plain(f.max)}, {"step", Plain(f.step)}});
      }
    }
    keys.push_back(entry);
  }
  // The defaults as the console holds values: switches as booleans, numbers as lists,
  // bands as [type name, frequency, Q, gain].
  nlohmann::json values = {{"immersive", defaults.immersive},
                           {"bypass", defaults.bypass},
                           {"input_gain_db", {Plain(defaults.inputGainDb)}},
                           {"output_gain_db", {Plain(defaults.outputGainDb)}}};
  // Starting from an explicit array keeps an empty input as [] instead of null.
  const auto plain = [](const auto& floats) {
    nlohmann::json list = nlohmann::json::array();
    for (float v : floats) list.push_back(Plain(v));
    return list;
  };
  values["limiter"] = plain(defaults.limiter);
  // Spatial gains and equaliser bands are optional: a preset without them leaves their keys out of
  // the defaults.
  if (defaults.spatialGains) values["spatial_gains"] = plain(*defaults.spatialGains);
  if (defaults.equaliser) {
    for (size_t i = 0; i < defaults.equaliser->size(); ++i) {
      const EqualiserBand& b = (*defaults.equaliser)[i];
      // Key names count from 1, so index 0 becomes "eq1".
      values["eq" + std::to_string(i + 1)] = {FilterName(b.type), Plain(b.frequencyHz), Plain(b.q), Plain(b.gainDb)};
    }
  }
  return {{"keys", keys}, {"defaults", values}, {"filter_types", types}};
}

}  // namespace zq::render
