// The automation text: its calls, their blocks and payloads, and what it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>

#include "automation.h"

namespace zq::test {
namespace {

using render::Automation;

// Blocks of 480 frames at 48000 Hz last 10 ms, so in these tests a time in seconds times 100 is
// its block number. A parse error fails the test but does not stop it; the caller goes on with
// whatever was parsed.
Automation Parsed(const std::string& text) {
  Automation a;
  std::string error;
  EXPECT_TRUE(render::ParseAutomation(text, 480, 48000, a, error)) << error;
  return a;
}

// The index counts floats, not bytes. The copy avoids reading a float through a byte pointer, and
// the caller must know the data is long enough.
float FloatAt(const std::vector<uint8_t>& data, size_t index) {
  float f;
  std::memcpy(&f, data.data() + 4 * index, 4);
  return f;
}

TEST(AutomationTest, SingleChangesLandOnTheFirstBlockStartingAtOrAfterTheirTime) {
  const Automation a = Parsed("# comment\n0 -6 off\n1.01 -5 0.5   # mid-line comment\n1.015 -33 7\n2.5 8 on\n");
  ASSERT_EQ(a.changes.size(), 4u);
  EXPECT_EQ(a.changes[0].firstBlock, 0);
  EXPECT_EQ(a.changes[1].firstBlock, 101);
  EXPECT_EQ(a.changes[2].firstBlock, 102) << "1.015 s lies inside block 101, so the change waits for 102";
  EXPECT_EQ(a.changes[3].firstBlock, 250);

  auto calls = a.CallsAt(0);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, -6);
  // A switch travels as a single byte, unlike the four bytes of a float or an integer code.
  EXPECT_EQ(calls[0].second, std::vector<uint8_t>{0});
  EXPECT_TRUE(a.CallsAt(100).empty());
  calls = a.CallsAt(101);
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].second.size(), 4u);
  EXPECT_EQ(FloatAt(calls[0].second, 0), 0.5f);
  calls = a.CallsAt(102);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].second, (std::vector<uint8_t>{7, 0, 0, 0})) << "an integer code carries a 4-byte integer";
  EXPECT_EQ(a.CallsAt(250)[0].second, std::vector<uint8_t>{1});
  EXPECT_TRUE(a.CallsAt(251).empty());
}

// Both ends count: 0.5..0.6 covers blocks 50 to 60, which makes 11 calls, the first with exactly
// the start value and the last with exactly the end value. Entry 5 is block 55, halfway, so 0.5.
TEST(AutomationTest, ARampMakesOneCallPerBlockFromItsStartToItsEnd) {
  const Automation a = Parsed("0.5..0.6 -5 1 -> 0\n0.55 -6 on\n");
  std::vector<float> values;
  for (int64_t b = 0; b < 100; ++b) {
    for (const auto& [code, data] : a.CallsAt(b)) {
      if (code == -5) values.push_back(FloatAt(data, 0));
      if (code == -6) {
        EXPECT_EQ(b, 55);
      }
    }
  }
  ASSERT_EQ(values.size(), 11u) << "blocks 50 .. 60";
  EXPECT_EQ(values.front(), 1.0f);
  EXPECT_FLOAT_EQ(values[5], 0.5f);
  EXPECT_EQ(values.back(), 0.0f);
  // Calls due at one block keep the order of the text.
  const auto both = a.CallsAt(55);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].first, -5);
  EXPECT_EQ(both[1].first, -6);
}

// Code 7 carries six bands of four floats, 96 bytes: type, frequency, Q and gain for each. Band
// b's field f is therefore float 4 * b + f, so 23 is the last band's gain. Block 101 is the middle
// of 100 to 102, where the gains are half of 6 and half of -4.
TEST(AutomationTest, EqualiserRampsInterpolateTheNumbersAndKeepTheTypes) {
  const Automation a = Parsed(
      "1..1.02 7 peaking 1000 1 0  flat 0 0 0  flat 0 0 0  flat 0 0 0  flat 0 0 0  lowshelf 100 1 0 -> "
      "peaking 2000 1 6  flat 0 0 0  flat 0 0 0  flat 0 0 0  flat 0 0 0  lowshelf 100 1 -4\n");
  const auto calls = a.CallsAt(101);
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].second.size(), 96u);
  EXPECT_EQ(FloatAt(calls[0].second, 0), 1.0f);
  EXPECT_NEAR(FloatAt(calls[0].second, 1), 1414.2f, 0.1f) << "halfway from 1000 to 2000 Hz in pitch";
  EXPECT_EQ(FloatAt(calls[0].second, 3), 3.0f);
  // Float 4 is the second band's type. A flat band keeps its type number through the ramp instead
  // of having it interpolated.
  EXPECT_EQ(FloatAt(calls[0].second, 4), 99.0f);
  EXPECT_EQ(FloatAt(calls[0].second, 23), -2.0f);
}

// A frequency sweep is even in pitch; gains and the rest step evenly in their units.
// Back-to-back ramps of one key share a block, where the later line holds.
TEST(AutomationTest, FrequenciesSweepByEqualRatiosAndBackToBackRampsAreKept) {
  const Automation a = Parsed("10..50 eq5 peaking 200 1 0 -> peaking 8000 3 6\n0.5..1.0 output_gain_db -3 -> -6\n"
                              "1.0..1.5 output_gain_db -5 -> -3\n");
  // Reads one field of the fifth band, which starts at float 16. A block without a code 7 call
  // gives -1, which matches none of the values expected below.
  const auto band = [&](int64_t block, size_t field) {
    for (const auto& [code, data] : a.CallsAt(block)) {
      if (code == 7) return FloatAt(data, 4 * 4 + field);
    }
    return -1.0f;
  };
  // Block 1500 is 500 blocks into a ramp of 4000, so the frequency is 200 * 40^(1/8), about 317.2
  // Hz. An even sweep in Hz would give 1175.
  EXPECT_NEAR(band(1500, 1), 317.2f, 0.1f) << "15 s of a 10..50 s ramp is an eighth of the way in pitch";
  // At the midpoint the frequency is the square root of 200 * 8000, about 1264.9 Hz, while Q is
  // the plain mean of 1 and 3, and the gain that of 0 and 6.
  EXPECT_NEAR(band(3000, 1), 1264.9f, 0.1f);
  EXPECT_FLOAT_EQ(band(3000, 2), 2.0f) << "Q steps evenly";
  EXPECT_FLOAT_EQ(band(3000, 3), 3.0f) << "a band's gain steps evenly in dB";
  // Block 100 is both the last of the ramp ending at 1.0 s and the first of the one starting
  // there. They disagree on purpose, -6 dB against -5 dB, so the order of the calls can be seen.
  const auto gains = a.CallsAt(100);
  ASSERT_EQ(gains.size(), 2u) << "the block both ramps share gets both calls";
  EXPECT_NEAR(FloatAt(gains[0].second, 0), std::pow(10.0, -6.0 / 20), 1e-6);
  EXPECT_NEAR(FloatAt(gains[1].second, 0), std::pow(10.0, -5.0 / 20), 1e-6) << "the later line comes last and holds";
  EXPECT_NEAR(FloatAt(a.CallsAt(75)[0].second, 0), std::pow(10.0, -4.5 / 20), 1e-6) << "halfway in dB";
  // Chained ramps, single changes where they meet and at a ramp's first block, other
  // codes meanwhile, in any order of the text: no overlap.
  EXPECT_EQ(Parsed("2..3 -5 1 -> 0\n0..1 -5 1 -> 0.5\n1..2 -5 0.5 -> 1\n2 -5 1\n0 -5 1\n0.5 -6 off\n"
                   "0.2..2.5 -4 1 -> 2\n")
                .changes.size(),
            7u);
}

// The render's cursor makes the same calls as CallsAt, block by block, in the order of
// the text, though the text is not in time order.
TEST(AutomationTest, TheRendersCursorMakesTheCallsOfEveryBlockInTheOrderOfTheText) {
  // The text mixes what a cursor could get wrong: lines out of time order, two changes of one code
  // at the same block, and a single change at 2 s where two ramps meet or begin.
  const Automation a = Parsed("2..3 -5 1 -> 0\n0.5 -6 off\n0..1 -4 1 -> 2\n0.5 -6 on\n1..2 -5 0.5 -> 1\n"
                              "0.5..0.8 eq1 peaking 100 1 0 -> peaking 400 1 6\n2 -5 0.25\n9 -6 off\n");
  render::AutomationCursor cursor(a);
  // The 400 blocks are asked for in rising order and run past the last ramp's end at block 300.
  // The change at 9 s is block 900, so it must stay pending and never appear.
  for (int64_t block = 0; block < 400; ++block) EXPECT_EQ(cursor.CallsAt(block), a.CallsAt(block)) << block;
}

TEST(AutomationTest, MalformedLinesAreRefusedWithTheirLineNumber) {
  // The messages are compared whole, so any change of wording has to be made here too. Empty lines
  // count in the line number. Overlap is judged by the code a line sets, not by its key:
  // output_gain_db and -5 collide, as do eq1 and eq2, which both send code 7. An overlap names the
  // line it collides with, even when another line stands between.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"1 3 1 1 1\n", "line 1: code 3 takes 11 values, not 3"},
      {"\n1 -6 maybe\n", "line 2: cannot read the value \"maybe\""},
      {"-1 -5 1\n", "line 1: cannot read the time \"-1\""},
      {"2..1 -5 1 -> 0\n", "line 1: the ramp 2..1 is reversed: it ends before it starts (START..END with START at most END)"},
      {"5.0..2.0 output_gain_db 0 -> -6\n", "line 1: the ramp 5.0..2.0 is reversed: it ends before it starts (START..END "
                                             "with START at most END)"},
      {"1..2 output_gain_db 0 -> -6\n1.5..3 -5 1 -> 0.5\n",
       "line 2: it overlaps the change of line 1 (both set code -5); a parameter follows one ramp at a time: let one "
       "end where the next starts"},
      {"1..2 -5 1 -> 0.5\n\n1.5 output_gain_db -3\n",
       "line 3: it overlaps the change of line 1 (both set code -5); a parameter follows one ramp at a time: let one "
       "end where the next starts"},
      {"0..1 -5 1 -> 0\n1..3 -5 0 -> 1\n5..6 -5 1 -> 0\n2.5..4 -5 1 -> 0.5\n",
       "line 4: it overlaps the change of line 2 (both set code -5); a parameter follows one ramp at a time: let one "
       "end where the next starts"},
      {"1 eq1 peaking 100 1 1\n0.5..2 eq2 lowshelf 100 1 1 -> lowshelf 200 1 1\n",
       "line 2: it overlaps the change of line 1 (both set code 7); a parameter follows one ramp at a time: let one "
       "end where the next starts"},
      {"1 x 1\n", "line 1: unknown key \"x\" (keys: immersive, bypass, input_gain_db, output_gain_db, spatial_gains, "
                   "limiter, eq1 ... eq6, or a parameter code)"},
      {"1 1x 1\n", "line 1: cannot read the code \"1x\""},
      {"1 24 1\n", "line 1: code 24 is not a parameter code of the library (docs/api.md lists them)"},
      {"1 output_gain_db 40\n", "line 1: output_gain_db = 40: gain 40 is out of range (-60 to 12 dB); expected "
                                 "output_gain_db = DB, -60 to 12 dB"},
      {"1..2 bypass on -> off\n", "line 1: bypass cannot ramp (a switch)"},
      {"1..2 eq1 peaking 100 1 1 -> lowpass 100 1 1\n", "line 1: a ramp cannot change a filter type"},
      {"1..2 -5 1 0\n", "line 1: a ramp needs \"FROM... -> TO...\""},
      {"1..2 -6 on -> off\n", "line 1: code -6 cannot ramp (not a float)"},
      {"1 -33 1.5\n", "line 1: cannot read the value \"1.5\""},
      {"1 -5\n", "line 1: code -5 takes 1 value, not 0"},
      {"1..2 7 peaking 1 1 1 flat 0 0 0 flat 0 0 0 flat 0 0 0 flat 0 0 0 flat 0 0 0 -> "
       "lowpass 1 1 1 flat 0 0 0 flat 0 0 0 flat 0 0 0 flat 0 0 0 flat 0 0 0\n",
       "line 1: a code 7 ramp cannot change a filter type"},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty Automation and error, so nothing carries over from the case
    // before.
    Automation a;
    std::string error;
    EXPECT_FALSE(render::ParseAutomation(c.text, 480, 48000, a, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

// A preset key is translated to a library code: immersive, in any case, becomes code -6 with a
// one-byte switch, and output_gain_db becomes code -5 with a linear gain in place of dB.
TEST(AutomationTest, PresetKeysTakeThePresetsUnitsAndBuildOnItsDesigns) {
  const Automation a = Parsed("1 IMMERSIVE off\n1.01..1.03 output_gain_db 0 -> -6\n2 eq2 peaking 500 1 3\n");
  ASSERT_EQ(a.changes.size(), 3u);
  const auto first = a.CallsAt(100);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].first, -6);
  EXPECT_EQ(first[0].second, std::vector<uint8_t>{0});
  // dB ramp in dB: the middle call of three sends -3 dB as a linear gain.
  const auto middle = a.CallsAt(102);
  ASSERT_EQ(middle.size(), 1u);
  EXPECT_EQ(middle[0].first, -5);
  // The ramp covers blocks 101 to 103, so 102 is at -3 dB, and 10^(-3/20) is 0.70795.
  // Interpolating the linear gains instead would give about 0.7506.
  EXPECT_NEAR(FloatAt(middle[0].second, 0), 0.70795, 1e-5);
  EXPECT_NEAR(FloatAt(a.CallsAt(103)[0].second, 0), 0.50119, 1e-5);
  // eq2 sends all six designs: the default preset's, with its own in the second place.
  const auto design = a.CallsAt(200);
  ASSERT_EQ(design.size(), 1u);
  EXPECT_EQ(design[0].first, 7);
  ASSERT_EQ(design[0].second.size(), 24u * 4);
  EXPECT_EQ(FloatAt(design[0].second, 0), 5.0f) << "eq1 stays the default's high shelf";
  // Floats 4 to 7 are the second band: type 1 for peaking, as in the code 7 ramp above, then 500
  // Hz, Q and the 3 dB gain.
  EXPECT_EQ(FloatAt(design[0].second, 4), 1.0f);
  EXPECT_EQ(FloatAt(design[0].second, 5), 500.0f);
  EXPECT_EQ(FloatAt(design[0].second, 7), 3.0f);
}

// Found by the automation fuzz target: a grid of 0 frames (or a rate of 0) made the
// block of every time 0 / 0, cast to an integer.
TEST(AutomationTest, AGridWithoutBlocksIsRefused) {
  // Each pair is the block size and the sample rate. The line of text is valid by itself, so the
  // refusal can only come from the grid, and its message carries no line number.
  for (const auto& [frames, rate] : {std::pair{0, 0}, std::pair{0, 48000}, std::pair{480, 0}, std::pair{-480, 48000}}) {
    Automation a;
    std::string error;
    EXPECT_FALSE(render::ParseAutomation("1 -5 1\n", frames, rate, a, error)) << frames << " " << rate;
    EXPECT_EQ(error, "the block grid needs a positive block size and sample rate");
  }
}

}  // namespace
}  // namespace zq::test
