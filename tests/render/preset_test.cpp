// The preset reader: values the chain cannot run are refused with the line, the key,
// the value and the valid form; names are case-insensitive; a key is given once.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "preset.h"
#include "preset_keys_json.h"
#include "render_run.h"
#include "support/test_environment.h"

namespace zq::test {
namespace {

// Parses the built-in preset text into an empty Preset. It uses EXPECT because ASSERT macros
// return void and cannot stand in a function that returns a value, so a failed parse is reported
// but the caller still goes on with what it got.
render::Preset Defaults() {
  render::Preset preset;
  std::string error;
  EXPECT_TRUE(render::ParsePreset(render::kDefaultPresetText, preset, error)) << error;
  return preset;
}

TEST(PresetTest, OutOfRangeAndMalformedValuesAreRefusedWithTheValidForm) {
  const struct {
    const char* text;
    const char* says;
  } kCases[] = {
      {"eq6 = 6 1000 1 6", "line 1: eq6 = 6 1000 1 6: unknown filter type \"6\"; expected eq6 = TYPE FREQUENCY_HZ Q"},
      {"eq1 = 1.5 1000 1 6", "unknown filter type \"1.5\""},
      {"eq5 = lowshelf 0 0 100", "eq5 = lowshelf 0 0 100: frequency 0 is out of range (10 to 23000 Hz)"},
      {"eq1 = peaking 30000 0.001 40", "frequency 30000 is out of range (10 to 23000 Hz)"},
      {"eq1 = peaking 1000 0.001 4", "Q 0.001 is out of range (0.05 to 10)"},
      {"eq1 = peaking 1000 1 40", "gain 40 is out of range (-24 to 12 dB)"},
      {"eq1 = peaking 1000 1", "expected 3 numbers, found 2"},
      {"spatial_gains = 1 1 1 1 1e6 1 1 1 1 1 1", "g4 1e+06 is out of range (-4 to 4)"},
      {"spatial_gains = 1 1 1", "expected 11 numbers, found 3"},
      {"input_gain_db = 40", "input_gain_db = 40: gain 40 is out of range (-60 to 12 dB)"},
      {"output_gain_db = loud", "\"loud\" is not a number"},
      {"output_gain_db = nan", "\"nan\" is not a number"},
      {"limiter = 3 10 0", "threshold 3 is out of range (-24 to 0 dB)"},
      {"limiter = -1 0.5 0", "ratio 0.5 is out of range (1 to 100)"},
      {"limiter = -1 10 20", "makeup 20 is out of range (-24 to 12 dB)"},
      {"limiter = -6 4", "expected 3 numbers, found 2"},
      {"immersive = maybe", "immersive = maybe: not on or off; expected immersive = on|off"},
      {"eq7 = flat 0 0 0", "unknown key \"eq7\" (keys: immersive, bypass"},
      {"# fine\n\nbypass", "line 3: \"bypass\" is not KEY = VALUE"},
      {"bypass = on\nBYPASS = off", "line 2: bypass is given a second time"},
  };
  for (const auto& c : kCases) {
    render::Preset preset = Defaults();
    const render::Preset before = preset;
    std::string error;
    EXPECT_FALSE(render::ParsePreset(c.text, preset, error)) << c.text;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.text << "\n  gave: " << error;
    EXPECT_EQ(render::FormatPreset(preset), render::FormatPreset(before)) << "a refused preset changes nothing";
  }
}

TEST(PresetTest, NamesAreCaseInsensitiveAndTheEdgesOfEachRangeAreTaken) {
  render::Preset preset = Defaults();
  std::string error;
  // Between them the two bands touch both ends of all three band ranges: eq3 has 23000 Hz, Q 10
  // and gain 12, eq4 has 10 Hz, Q 0.05 and gain -24.
  ASSERT_TRUE(render::ParsePreset("Immersive = OFF\nEQ3 = HighShelf 23000 10 12\neq4 = lowpass 10 0.05 -24\n"
                                  "Limiter = -24 100 12\nspatial_gains = -4 4 0 0 0 0 0 0 0 0 1\n"
                                  "input_gain_db = -60\noutput_gain_db = 12\n",
                                  preset, error))
      << error;
  EXPECT_FALSE(preset.immersive);
  // Bands are stored from index 0, so eq3 is element 2. The reader turns the type name into a
  // number: highshelf gives 5, lowpass 2.
  EXPECT_EQ((*preset.equaliser)[2].type, 5.0f);
  EXPECT_EQ((*preset.equaliser)[3].type, 2.0f);
  EXPECT_EQ((*preset.equaliser)[0].type, 5.0f) << "bands not named keep the default's";
  EXPECT_EQ(preset.limiter[1], 100.0f);
}

// The table the console gets is the one the reader decides by: every number's range
// from the JSON is taken at its ends and refused one step beyond, with that range in
// the message; the defaults are the default preset's.
TEST(PresetKeysTest, TheConsolesTableIsTheOneTheReaderChecksAgainst) {
  TempDir dir;
  const Outcome printed = RunRenderer(dir.path(), {"--print-preset-keys"});
  ASSERT_EQ(printed.status, 0) << printed.text;
  // With exceptions off, output that is not JSON gives a discarded value, which fails the
  // comparison below instead of throwing.
  const nlohmann::json table = nlohmann::json::parse(printed.text, nullptr, false);
  // This has to be an ASSERT: the lookups below use operator[] on a const object, which is
  // undefined for a missing key. The same holds for the contains() check inside the loop.
  ASSERT_EQ(table, render::PresetKeysJson(Defaults())) << printed.text;

  const nlohmann::json& defaults = table["defaults"];
  EXPECT_EQ(defaults["output_gain_db"], nlohmann::json::array({-3.0}));
  EXPECT_EQ(defaults["eq5"], nlohmann::json::array({"peaking", 3000.0, 1.5, 2.0}));
  EXPECT_EQ(defaults["limiter"], nlohmann::json::array({-14.0, 10.0, 0.0}));
  // Six bands, two switches, two gains, spatial_gains and limiter. A key added to the reader has
  // to be counted here.
  ASSERT_EQ(table["keys"].size(), 12u);
  for (const nlohmann::json& key : table["keys"]) {
    const std::string name = key["key"];
    ASSERT_TRUE(defaults.contains(name)) << name;
    if (key["kind"] == "switch") continue;
    const nlohmann::json& fields = key["fields"];
    for (size_t i = 0; i < fields.size(); ++i) {
      for (const bool low : {true, false}) {
        SCOPED_TRACE(name + " " + fields[i]["name"].get<std::string>() + (low ? " min" : " max"));
        // Started afresh for each end, so that the number under test is the only one that can be
        // refused.
        nlohmann::json values = defaults[name];
        // A band's values begin with its type name, which is not among its fields, so field i is
        // value i + 1. For eq5 the frequency is field 0 but value 1.
        const size_t at = key["kind"] == "band" ? i + 1 : i;
        if (key["kind"] == "band") values = {"peaking", 1000, 1, 0};  // a flat default's numbers are unused
        const double edge = fields[i][low ? "min" : "max"];
        const double step = fields[i]["step"];
        // Puts `v` in the tested place and writes the whole preset line, for example "eq5 =
        // peaking 1000 10.0 0" for a Q of 10. Strings are taken with get() because dump() would
        // put quotes round them.
        const auto line = [&](double v) {
          values[at] = v;
          std::string text = name + " =";
          for (const nlohmann::json& w : values) {
            text += ' ';  // piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) on " " + a temporary
            text += w.is_string() ? w.get<std::string>() : w.dump();
          }
          return text;
        };
        render::Preset preset = Defaults();
        std::string error;
        EXPECT_TRUE(render::ParsePreset(line(edge), preset, error)) << line(edge) << ": " << error;
        // This refusal is the last parse to run, so `error` holds its message when the range is
        // looked for below.
        EXPECT_FALSE(render::ParsePreset(line(low ? edge - step : edge + step), preset, error)) << line(edge);
        char range[64];
        // The text stops before the unit and must match the reader's own number format, for
        // example "out of range (10 to 23000" for a frequency.
        std::snprintf(range, sizeof range, "out of range (%g to %g", fields[i]["min"].get<double>(),
                      fields[i]["max"].get<double>());
        EXPECT_NE(error.find(range), std::string::npos) << error;
      }
    }
  }
}

}  // namespace
}  // namespace zq::test
