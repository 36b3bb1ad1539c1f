#pragma once
// The preset keys' table (preset_keys.h) as JSON for the tuning console, which
// `zelkav-render --print-preset-keys` prints:
//   {"keys": [{"key", "description", "kind": "switch"|"numbers"|"band",
//              "fields": [{"name", "unit", "min", "max", "step"}], "types": [...] (bands)}],
//    "defaults": {key: the default preset's value}, "filter_types": [{"name", "number"}]}
// Values are as the console holds them: switches as booleans, numbers as lists, bands as
// [type name, frequency, Q, gain].
#include <nlohmann/json.hpp>

namespace zq::render {

struct Preset;

nlohmann::json PresetKeysJson(const Preset& defaults);

}  // namespace zq::render
