// Control lines: what each form sends to which graph, and refusals that say why.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "control_line.h"
#include "support/test_environment.h"

namespace zq::live {
namespace {

// Feeds single lines of text to ParseControlLine together with the presets of graphs A and B, and
// checks the command or the error that comes back. The parser only reads the presets; the changed
// preset travels in the command, and it is up to the caller to keep it for later lines. Each test
// starts both graphs from the parsed default text, so a difference between them is one the test
// made itself.
render::Preset Default() {
  render::Preset preset;
  std::string error;
  EXPECT_TRUE(render::ParsePreset(render::kDefaultPresetText, preset, error)) << error;
  return preset;
}

TEST(ControlLineTest, KeysGoToTheirGraphAndAnEqualiserLineBuildsOnThatGraphsDesigns) {
  render::Preset presets[2] = {Default(), Default()};
  (*presets[1].equaliser)[0] = {1, 500, 2, -3};  // B's eq1 differs from A's
  ControlCommand command;
  std::string error;
  ASSERT_TRUE(ParseControlLine("b.eq6 = peaking 1000 1 -12  # a cut", presets, command, error)) << error;
  EXPECT_EQ(command.kind, ControlCommand::Kind::Calls);
  EXPECT_EQ(command.graph, 1);
  ASSERT_EQ(command.calls.size(), 1u);
  EXPECT_EQ(command.calls[0].first, 7);  // all six designs
  ASSERT_EQ(command.calls[0].second.size(), 24u * 4);
  // Each design takes four floats, so eq1 fills indices 0 to 3 and eq6 starts at 5 * 4 = 20, with
  // its frequency at 21 and its gain at 23. The payload is held as bytes, hence the memcpy.
  float values[24];
  std::memcpy(values, command.calls[0].second.data(), sizeof values);
  EXPECT_EQ(values[1], 500.0f);  // B's own eq1 kept
  EXPECT_EQ(values[20], 1.0f);
  EXPECT_EQ(values[21], 1000.0f);
  EXPECT_EQ(values[23], -12.0f);
  EXPECT_EQ((*command.preset.equaliser)[5].gainDb, -12.0f);  // what later lines build on

  // A key without a prefix goes to graph 0. The same command object is reused from here on, so
  // every parse has to overwrite what the last one left.
  ASSERT_TRUE(ParseControlLine("output_gain_db = -6", presets, command, error)) << error;
  EXPECT_EQ(command.graph, 0);
  EXPECT_EQ(command.preset.outputGainDb, -6.0f);
  ASSERT_TRUE(ParseControlLine("listen = b", presets, command, error)) << error;
  EXPECT_EQ(command.kind, ControlCommand::Kind::Listen);
  EXPECT_EQ(command.graph, 1);
  ASSERT_TRUE(ParseControlLine("  # nothing", presets, command, error));
  EXPECT_EQ(command.kind, ControlCommand::Kind::Nothing);
}

TEST(ControlLineTest, ALoadedPresetIsLaidOverTheDefault) {
  test::TempDir dir;
  std::ofstream(dir.File("b.preset")) << "output_gain_db = -9\n";
  // The first line of this file is valid, so the refusal must come from the 5 Hz in the second and
  // must name that line.
  std::ofstream(dir.File("bad.preset")) << "output_gain_db = -9\neq2 = peaking 5 1 0\n";
  render::Preset presets[2] = {Default(), Default()};
  ControlCommand command;
  std::string error;
  ASSERT_TRUE(ParseControlLine("b.load = " + dir.File("b.preset"), presets, command, error)) << error;
  EXPECT_EQ(command.kind, ControlCommand::Kind::LoadPreset);
  EXPECT_EQ(command.preset.outputGainDb, -9.0f);
  // The file sets the output gain alone, so an equaliser can only have come from the default
  // beneath it.
  EXPECT_TRUE(command.preset.equaliser.has_value());
  EXPECT_FALSE(ParseControlLine("load = " + dir.File("bad.preset"), presets, command, error));
  EXPECT_NE(error.find("line 2"), std::string::npos) << error;
}

TEST(ControlLineTest, RefusesWithTheReasonAndTheValidForm) {
  const render::Preset presets[2] = {Default(), Default()};
  struct Case {
    const char* line;
    const char* says;
  };
  for (const Case& c : {Case{"output_gain_db -6", "expected KEY = VALUE"},
                        Case{"output_gain_db = 20", "-60 to 12 dB"},
                        Case{"eq3 = peaking 5 1 0", "10 to 23000 Hz"},
                        Case{"volume = 3", "volume"},
                        Case{"listen = c", "listen takes a or b"},
                        Case{"b.output_gain_db =", "expected KEY = VALUE"},
                        Case{"load = /nonexistent/x.preset", "cannot read the preset"}}) {
    ControlCommand command;
    std::string error;
    EXPECT_FALSE(ParseControlLine(c.line, presets, command, error)) << c.line;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.line << ": " << error;
    // Someone typing one control line has no use for a line number, unlike the reader of a preset
    // file, so the message must not carry one.
    EXPECT_EQ(error.find("line 1"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace zq::live
