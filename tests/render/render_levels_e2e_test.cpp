// zelkav-render as the tuning engineer meets it: true levels whatever the file's
// sample format, clipping counted and warned about, files that cannot be rendered
// refused, and options and presets refused with what is valid.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include <nlohmann/json.hpp>
#include <sndfile.h>
#include <sys/wait.h>

#include "support/test_environment.h"
#include "render_run.h"
#include "tone_analysis.h"
#include "levels.h"
#include "wav_io.h"

namespace zq::test {
namespace {

// Pink noise (the sum of octave-spaced held random values) scaled to peak at full scale.
render::Audio PinkNoise(int64_t frames) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::vector<double> rows(12, 0.0), samples(static_cast<size_t>(frames) * 2);
  double peak = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    const size_t frame = i / 2;
    for (size_t r = 0; r < rows.size(); ++r) {
      if (frame % (size_t{1} << r) == 0) rows[r] = uniform(random);
    }
    double sum = uniform(random);
    for (double v : rows) sum += v;
    samples[i] = sum;
    peak = std::max(peak, std::abs(sum));
  }
  render::Audio audio{2, 48000, {}};
  for (double s : samples) audio.samples.push_back(static_cast<int32_t>(std::lround(s / peak * 8388607)) * 256);
  return audio;
}

class RenderLevelsTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_.File(name)) << text;
    return dir_.File(name);
  }
  // A file of the fixture's folder opened for writing at 48000 Hz in a format the
  // renderer's writer does not make (WAVE_FORMAT_EXTENSIBLE, floats beyond full scale).
  SNDFILE* OpenForWriting(const std::string& name, int channels, int format) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = 48000;
    info.format = format;
    return sf_open(dir_.File(name).c_str(), SFM_WRITE, &info);
  }
  std::string WriteWav(const std::string& name, const render::Audio& audio, const std::string& format = "24") {
    std::string error;
    EXPECT_TRUE(render::WriteAudio(dir_.File(name), audio, format, error)) << error;
    return dir_.File(name);
  }
  render::Audio ReadWav(const std::string& name) {
    render::Audio audio;
    std::string error;
    EXPECT_TRUE(render::ReadAudio(dir_.File(name), audio, error)) << error;
    return audio;
  }
  Outcome Render(const std::vector<std::string>& args) { return RunRenderer(dir_.path(), args); }

  TempDir dir_;
};

TEST_F(RenderLevelsTest, AFloatFileReadsAtItsTrueLevelAsIts24BitCopyDoes) {
  // A quiet file (-34.9 dBFS) is where reading a float file at its own peak showed most.
  const render::Audio quiet = SineAudio(48000, 1000.0, 0.018, 24000, 2);
  WriteWav("quiet24.wav", quiet);
  WriteWav("quietf.wav", quiet, "float");
  EXPECT_EQ(ReadWav("quietf.wav").samples, quiet.samples);

  const std::string bypass = Write("bypass.preset", "bypass = on\n");
  ASSERT_EQ(Render({"quietf.wav", "-o", "bypassed.wav", "--preset", bypass}).status, 0);
  EXPECT_EQ(ReadWav("bypassed.wav").samples, quiet.samples) << "bypass passes the float file's true level";

  ASSERT_EQ(Render({"quiet24.wav", "-o", "from24.wav"}).status, 0);
  ASSERT_EQ(Render({"quietf.wav", "-o", "fromf.wav"}).status, 0);
  EXPECT_EQ(ReadWav("fromf.wav").samples, ReadWav("from24.wav").samples);
}

TEST_F(RenderLevelsTest, ZeroDbOfInputGainIsUnityFromTheFileToTheOutput) {
  // A six-channel file with only front left: the direct path alone carries it (the
  // upmix does not run), flat designs and a limiter that never acts: the output is the
  // input, 55 samples late.
  const std::string direct = Write("direct.preset",
                                   "input_gain_db = 0\noutput_gain_db = 0\nspatial_gains = 1 1 0 0 0 0 0 0 0 1 1\nlimiter = 0 1 0\n"
                                   "eq1 = flat 0 0 0\neq2 = flat 0 0 0\neq3 = flat 0 0 0\neq4 = flat 0 0 0\n"
                                   "eq5 = flat 0 0 0\neq6 = flat 0 0 0\n");
  const render::Audio mono = SineAudio(48000, 1000.0, 0.1, 48000, 1);
  render::Audio frontLeft{6, 48000, std::vector<int32_t>(mono.samples.size() * 6, 0)};
  for (size_t i = 0; i < mono.samples.size(); ++i) frontLeft.samples[6 * i] = mono.samples[i];
  WriteWav("fl.wav", frontLeft);
  const Outcome outcome = Render({"fl.wav", "-o", "out.wav", "--preset", direct});
  ASSERT_EQ(outcome.status, 0) << outcome.text;
  const render::Audio out = ReadWav("out.wav");
  EXPECT_NEAR(MeasureTone(out, 0, 1000.0).levelDb, -20.0, 0.02);
  EXPECT_NEAR(out.samples[2 * 1000], mono.samples[1000 - 55], 4 * 256) << "the same samples, 55 late";
  EXPECT_TRUE(outcome.Says("latency:    55 samples at 48000 Hz")) << outcome.text;
}

TEST_F(RenderLevelsTest, ClippedSamplesAreCountedPerChannelAndWarnedAbout) {
  WriteWav("pink.wav", PinkNoise(96000));
  const Outcome plain = Render({"pink.wav", "-o", "default.wav"});
  ASSERT_EQ(plain.status, 0) << plain.text;
  EXPECT_TRUE(plain.Says("clipped:    L 0, R 0 samples at full scale")) << "the default preset on full-scale pink noise\n"
                                                                          << plain.text;
  EXPECT_FALSE(plain.Says("warning:"));

  const std::string loud = Write("loud.preset", "output_gain_db = 12\nlimiter = 0 1 0\n");
  const Outcome clipped = Render({"pink.wav", "-o", "loud.wav", "--preset", loud});
  ASSERT_EQ(clipped.status, 0) << clipped.text;
  EXPECT_TRUE(clipped.Says("output samples clipped")) << clipped.text;
  EXPECT_TRUE(clipped.Says("peak out:   L 0.00, R 0.00 dBFS")) << clipped.text;
  EXPECT_FALSE(clipped.Says("clipped:    L 0,")) << clipped.text;
}

TEST_F(RenderLevelsTest, FilesThatCannotBeRenderedAreRefusedAndTheInputIsNeverOverwritten) {
  const std::string input = WriteWav("in.wav", SineAudio(48000, 1000.0, 0.5, 4800, 1));
  const std::string before = ReadFile(input);
  std::filesystem::create_directory(dir_.File("sub"));
  std::filesystem::create_symlink(input, dir_.File("link.wav"));
  for (const std::string& same : {std::string("in.wav"), std::string("./sub/../in.wav"), dir_.File("in.wav"),
                                  std::string("link.wav")}) {
    const Outcome outcome = Render({"in.wav", "-o", same});
    EXPECT_EQ(outcome.status, 1) << same;
    EXPECT_TRUE(outcome.Says("is the input file")) << outcome.text;
  }
  EXPECT_EQ(ReadFile(input), before);

  // A header that announces ten times the frames present; a header with no frames.
  std::string truncated = before.substr(0, 44 + 480 * 3);
  std::ofstream(dir_.File("truncated.wav"), std::ios::binary) << truncated;
  WriteWav("empty.wav", render::Audio{2, 48000, {}});
  const Outcome cut = Render({"truncated.wav", "-o", "a.wav"});
  EXPECT_EQ(cut.status, 1);
  EXPECT_TRUE(cut.Says("is truncated")) << cut.text;
  const Outcome empty = Render({"empty.wav", "-o", "b.wav"});
  EXPECT_EQ(empty.status, 1);
  EXPECT_TRUE(empty.Says("holds no audio frames")) << empty.text;

  const Outcome mono = Render({"in.wav", "-o", "mono-out.wav", "--tail", "100"});
  ASSERT_EQ(mono.status, 0) << mono.text;
  EXPECT_TRUE(mono.Says("(1 channel, 48000 Hz)")) << mono.text;
  EXPECT_EQ(ReadWav("mono-out.wav").frames(), 4800 + 4800) << "the tail is rendered and kept";
}

// The summary's output levels are those of the file as written: for 16 bits, after the
// dither (its noise is what a quiet file holds).
TEST_F(RenderLevelsTest, SixteenBitOutputLevelsAreThoseOfTheWrittenFile) {
  WriteWav("quiet.wav", SineAudio(48000, 1000.0, 0.0001, 24000, 2));  // -80 dBFS
  const Outcome outcome = Render({"quiet.wav", "-o", "out16.wav", "--format", "16"});
  ASSERT_EQ(outcome.status, 0) << outcome.text;
  const std::vector<render::ChannelLevel> file = render::MeasureLevels(ReadWav("out16.wav"));
  char expected[160];
  std::snprintf(expected, sizeof expected, "peak out:   L %.2f, R %.2f dBFS\nrms out:    L %.2f, R %.2f dBFS",
                file[0].peakDb, file[1].peakDb, file[0].rmsDb, file[1].rmsDb);
  EXPECT_TRUE(outcome.Says(expected)) << expected << "\n" << outcome.text;
}

// A float file beyond full scale is clipped on reading; the warning gives the file's
// own levels, which the clipped ones above it hide.
TEST_F(RenderLevelsTest, AFloatFileBeyondFullScaleIsReportedAtItsOwnLevel) {
  render::Audio hot = SineAudio(48000, 1000.0, 0.5, 4800, 2);
  std::vector<float> floats(hot.samples.size());
  for (size_t i = 0; i < floats.size(); ++i) floats[i] = static_cast<float>(hot.samples[i]) / 2147483648.0f * 6.0f;
  SNDFILE* file = OpenForWriting("hot.wav", 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  ASSERT_NE(file, nullptr);
  sf_writef_float(file, floats.data(), 4800);
  sf_close(file);
  const Outcome outcome = Render({"hot.wav", "-o", "out.wav"});
  ASSERT_EQ(outcome.status, 0) << outcome.text;
  EXPECT_TRUE(outcome.Says("peak in:    L 0.00, R 0.00 dBFS")) << outcome.text;
  EXPECT_TRUE(outcome.Says("the file's own are peak L 9.54, R 9.54 dBFS, rms L 6.53, R 6.53 dBFS")) << outcome.text;
}

// Full scale is +1.0 and -1.0 alike: neither is beyond it, both sit on the rails.
TEST_F(RenderLevelsTest, PlusAndMinusOneAreFullScaleAlikeAndOnlyBeyondIsClippedOnReading) {
  for (const float beyond : {0.0f, 1.5f}) {
    SCOPED_TRACE(beyond);
    std::vector<float> floats(2 * 4800, 0.25f);
    for (size_t f = 1000; f < 1100; ++f) {
      floats[2 * f] = 1.0f;
      floats[2 * f + 1] = -1.0f;
    }
    if (beyond > 0) floats[2 * 2000] = beyond;
    SNDFILE* file = OpenForWriting("rails.wav", 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    ASSERT_NE(file, nullptr);
    sf_writef_float(file, floats.data(), 4800);
    sf_close(file);
    const Outcome outcome = Render({"rails.wav", "-o", "out.wav", "--preset", Write("bypass.preset", "bypass = on\n")});
    ASSERT_EQ(outcome.status, 0) << outcome.text;
    EXPECT_TRUE(outcome.Says("peak in:    L 0.00, R 0.00 dBFS")) << outcome.text;
    EXPECT_EQ(outcome.Says("beyond full scale"), beyond > 0) << outcome.text;
    if (beyond > 0) {
      EXPECT_TRUE(outcome.Says("warning:    1 input samples beyond full scale")) << outcome.text;
    }
    EXPECT_TRUE(outcome.Says(beyond > 0 ? "clipped:    L 101, R 100" : "clipped:    L 100, R 100")) << outcome.text;
  }
}

// The output is written in the format its name says, or refused before anything is
// written.
TEST_F(RenderLevelsTest, TheOutputIsWrittenInTheFormatItsNameSays) {
  WriteWav("in.wav", SineAudio(48000, 1000.0, 0.1, 4800, 2));
  ASSERT_EQ(Render({"in.wav", "-o", "out.wav"}).status, 0);
  const render::Audio wav = ReadWav("out.wav");
  for (const char* name : {"out.flac", "out.AIFF", "out.aif"}) {
    const Outcome outcome = Render({"in.wav", "-o", name});
    ASSERT_EQ(outcome.status, 0) << outcome.text;
    SF_INFO info{};
    SNDFILE* file = sf_open(dir_.File(name).c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << name;
    sf_close(file);
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, std::string(name) == "out.flac" ? SF_FORMAT_FLAC : SF_FORMAT_AIFF) << name;
    EXPECT_EQ(ReadWav(name).samples, wav.samples) << name << " holds the same 24-bit render";
  }
  const struct {
    std::vector<std::string> args;
    const char* says;
  } refused[] = {
      {{"-o", "out.mp3"}, "-o out.mp3: the output's name must end in .wav, .flac or .aiff"},
      {{"-o", "out"}, "-o out: the output's name must end in .wav, .flac or .aiff"},
      {{"-o", "x.flac", "--format", "float"}, "-o x.flac with --format float: FLAC holds 16- or 24-bit samples"},
  };
  for (const auto& r : refused) {
    std::vector<std::string> args = {"in.wav"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    const Outcome outcome = Render(args);
    EXPECT_EQ(outcome.status, 2) << r.says;
    EXPECT_TRUE(outcome.Says(r.says)) << outcome.text;
    EXPECT_FALSE(std::filesystem::exists(dir_.File(r.args[1]))) << r.args[1];
  }
}

// An output that exists is replaced, and the summary says so; a folder named as the
// preset or the automation is refused, not read as an empty file.
TEST_F(RenderLevelsTest, AReplacedOutputIsNamedAndFoldersAreNotTexts) {
  WriteWav("in.wav", SineAudio(48000, 1000.0, 0.1, 4800, 2));
  const Outcome first = Render({"in.wav", "-o", "out.wav"});
  ASSERT_EQ(first.status, 0) << first.text;
  EXPECT_FALSE(first.Says("replacing")) << first.text;
  const Outcome second = Render({"in.wav", "-o", "out.wav"});
  ASSERT_EQ(second.status, 0) << second.text;
  EXPECT_TRUE(second.Says("out.wav (2 channels, 48000 Hz, 24-bit), replacing the file that was there")) << second.text;

  std::filesystem::create_directory(dir_.File("presets"));
  const Outcome preset = Render({"in.wav", "-o", "x.wav", "--preset", "presets"});
  EXPECT_EQ(preset.status, 1);
  EXPECT_TRUE(preset.Says("cannot read the preset presets: it is a folder")) << preset.text;
  const Outcome moves = Render({"in.wav", "-o", "x.wav", "--automation", "presets"});
  EXPECT_EQ(moves.status, 1);
  EXPECT_TRUE(moves.Says("cannot read the automation presets: it is a folder")) << moves.text;
  EXPECT_FALSE(std::filesystem::exists(dir_.File("x.wav")));
}

// A DSP that did not get the preset would play something else: the render fails with
// what went wrong, and an output already there stays as it was.
TEST_F(RenderLevelsTest, ADspThatMissesThePresetFailsTheRenderAndKeepsTheOldOutput) {
  WriteWav("in.wav", SineAudio(48000, 1000.0, 0.1, 4800, 2));
  ASSERT_EQ(Render({"in.wav", "-o", "out.wav"}).status, 0);
  const std::string before = ReadFile(dir_.File("out.wav"));

  // A link whose blocks are too small for most parameters: it drops them.
  Write("small.reg", "[HKEY_LOCAL_MACHINE\\Software\\Quillon\\APO]\n\"DSPSetParameterMaxSize\"=dword:00000040\n");
  {
    ScopedEnv registry("ZQ_REGISTRY_FILE", dir_.File("small.reg"));
    const Outcome dropped = Render({"in.wav", "-o", "out.wav", "--mode", "sim"});
    EXPECT_EQ(dropped.status, 1) << dropped.text;
    EXPECT_TRUE(dropped.Says("parameter bytes the library queued: the link dropped the rest")) << dropped.text;
  }
  // A driver without a DSP module.
  std::string topology = ReadFile(BinDir() + "/offload_topology.json");
  for (const std::string key : {"\"modules\": [", "\"acpModules\": ["}) {
    for (size_t at = topology.find(key); at != std::string::npos; at = topology.find(key, at + 1)) {
      const size_t open = at + key.size(), close = topology.find(']', open);
      topology.erase(open, close - open);
    }
  }
  Write("nomodule.json", topology);
  {
    ScopedEnv driver("ZQ_AUDIO_TOPOLOGY", dir_.File("nomodule.json"));
    const Outcome none = Render({"in.wav", "-o", "out.wav", "--mode", "offload"});
    EXPECT_EQ(none.status, 1) << none.text;
    EXPECT_TRUE(none.Says("found no DSP module")) << none.text;
  }
  // A board that does not answer.
  {
    ScopedEnv board("ZQ_RTKUSB_BOARD_FILE", dir_.File("board.bin"));
    ScopedEnv faults("ZQ_RTKUSB_FAULTS", "silent");
    const Outcome silent = Render({"in.wav", "-o", "out.wav", "--mode", "board"});
    EXPECT_EQ(silent.status, 1) << silent.text;
    EXPECT_TRUE(silent.Says("the DSP link failed: ")) << silent.text;
  }
  EXPECT_EQ(ReadFile(dir_.File("out.wav")), before);
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    EXPECT_NE(entry.path().filename().string().rfind(".zr-", 0), 0u) << "a failed render's partial file is left: "
                                                                     << entry.path();
  }
}

// Input channels the effect does not hear are named: the DSP module takes the front
// pair only, the host chain all of a 5.1 file but only the front pair of three channels.
TEST_F(RenderLevelsTest, ChannelsTheEffectDoesNotHearAreNamed) {
  const render::Audio mono = SineAudio(48000, 300.0, 0.1, 4800, 1);
  for (int32_t count : {3, 6}) {
    render::Audio many{count, 48000, {}};
    for (int32_t v : mono.samples) many.samples.insert(many.samples.end(), static_cast<size_t>(count), v);
    const std::string name = std::to_string(count) + ".wav";
    WriteWav(name, many);
    const Outcome host = Render({name, "-o", "host.wav"});
    ASSERT_EQ(host.status, 0) << host.text;
    EXPECT_EQ(host.Says("input channel 3 is not heard"), count == 3) << host.text;
    const Outcome sim = Render({name, "-o", "sim.wav", "--mode", "sim"});
    ASSERT_EQ(sim.status, 0) << sim.text;
    EXPECT_TRUE(sim.Says(count == 3 ? "input channel 3 is not heard" : "input channels 3 to 6 are not heard")) << sim.text;
  }
}

// The channels the summary names are exactly those whose signal alone renders
// silence: in host mode the LFE of 6, 7 and 8 channels among them.
TEST_F(RenderLevelsTest, EveryChannelTheSummaryNamesAsNotHeardIsSilentAndNoOtherIs) {
  const render::Audio mono = SineAudio(48000, 300.0, 0.1, 4800, 1);
  const struct {
    int32_t channels;
    const char* mode;
    std::vector<int32_t> unheard;
  } cases[] = {
      {3, "host", {3}},    {4, "host", {}},  {5, "host", {3, 4, 5}}, {6, "host", {4}},
      {7, "host", {4, 7}}, {8, "host", {4}}, {6, "sim", {3, 4, 5, 6}},
  };
  for (const auto& c : cases) {
    for (int32_t active = 1; active <= c.channels; ++active) {
      SCOPED_TRACE(std::to_string(c.channels) + " channels in " + c.mode + " mode, channel " + std::to_string(active));
      render::Audio one{c.channels, 48000, std::vector<int32_t>(mono.samples.size() * static_cast<size_t>(c.channels), 0)};
      for (size_t i = 0; i < mono.samples.size(); ++i) one.samples[i * static_cast<size_t>(c.channels) + active - 1] = mono.samples[i];
      WriteWav("one.wav", one);
      const Outcome outcome = Render({"one.wav", "-o", "out.wav", "--mode", c.mode, "--summary-json", "s.json"});
      ASSERT_EQ(outcome.status, 0) << outcome.text;
      std::ifstream json(dir_.File("s.json"));
      const std::vector<int32_t> named = nlohmann::json::parse(json)["unheard_channels"].get<std::vector<int32_t>>();
      EXPECT_EQ(named, c.unheard);
      const bool silent = std::isinf(render::MeasureLevels(ReadWav("out.wav"))[0].peakDb) &&
                          std::isinf(render::MeasureLevels(ReadWav("out.wav"))[1].peakDb);
      EXPECT_EQ(silent, std::find(named.begin(), named.end(), active) != named.end());
    }
  }
}

TEST_F(RenderLevelsTest, BoardModeKeepsTheAddressFileOutOfTheCallersFolder) {
  WriteWav("in.wav", SineAudio(48000, 1000.0, 0.1, 4800, 2));
  ScopedEnv board("ZQ_RTKUSB_BOARD_FILE", dir_.File("board.bin"));
  std::filesystem::create_directory(dir_.File("tmp"));
  ScopedEnv temporary("TMPDIR", dir_.File("tmp"));
  const Outcome outcome = Render({"in.wav", "-o", "out.wav", "--mode", "board"});
  ASSERT_EQ(outcome.status, 0) << outcome.text;
  EXPECT_TRUE(std::filesystem::exists(dir_.File("out.wav"))) << "a relative output stays the caller's";
  EXPECT_FALSE(std::filesystem::exists(dir_.File("_5677_addr_to_param.txt")));
  // Held back while the render runs, written once at its end with every register, in
  // the render's own folder that the output names.
  const std::string marker = "the register address file goes to ";
  const size_t at = outcome.text.find(marker);
  ASSERT_NE(at, std::string::npos) << outcome.text;
  const size_t from = at + marker.size();
  const std::string folder = outcome.text.substr(from, outcome.text.find(" when", from) - from);
  EXPECT_EQ(std::filesystem::path(folder).parent_path(), std::filesystem::path(dir_.File("tmp")));
  const std::string addressFile = folder + "/_5677_addr_to_param.txt";
  ASSERT_TRUE(std::filesystem::is_regular_file(addressFile));
  std::ifstream lines(addressFile);
  EXPECT_GT(std::count(std::istreambuf_iterator<char>(lines), std::istreambuf_iterator<char>(), '\n'), 900)
      << "the preset's coefficients, limiter and gains";
}

TEST_F(RenderLevelsTest, BadOptionsNameThemselvesAndWhatIsValid) {
  const Outcome help = Render({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.Says("usage: zelkav-render"));
  const struct {
    std::vector<std::string> args;
    const char* says;
  } kCases[] = {
      {{"--presett", "x"}, "unknown option --presett"},
      {{"--mode", "simulation"}, "--mode simulation: valid modes are host, sim, offload and board"},
      {{"--rate", "abc"}, "--rate abc: a whole number of Hz from 8000 to 384000"},
      {{"--rate", "1000"}, "--rate 1000: a whole number of Hz from 8000 to 384000"},
      {{"--format", "8"}, "--format 8: valid formats are 16, 24, 32 and float"},
      {{"--platform", "arm"}, "--platform arm: valid platforms are isst and acp"},
      {{"--tail", "-5"}, "--tail -5: milliseconds from 0 to 60000"},
      {{"--preset"}, "--preset needs a value"},
  };
  for (const auto& c : kCases) {
    const Outcome outcome = Render(c.args);
    EXPECT_EQ(outcome.status, 2) << c.says;
    EXPECT_TRUE(outcome.Says(c.says)) << outcome.text;
  }
}

TEST_F(RenderLevelsTest, AutomationPastTheEndIsReportedNotDropped) {
  WriteWav("short.wav", SineAudio(48000, 1000.0, 0.1, 4800, 2));
  const std::string moves = Write("moves.txt", "0.05 output_gain_db -6\n0.1 immersive off\n5 bypass on\n");
  const Outcome outcome = Render({"short.wav", "-o", "out.wav", "--automation", moves});
  ASSERT_EQ(outcome.status, 0) << outcome.text;
  EXPECT_TRUE(outcome.Says("warning:    2 automation changes fall at or after the end (0.10 s) and were not made"))
      << outcome.text;
  EXPECT_TRUE(outcome.Says("(1 by the automation)")) << outcome.text;
}

TEST_F(RenderLevelsTest, PrintPresetShowsTheEffectivePresetInTheFileFormat) {
  const std::string mine = Write("mine.preset", "OUTPUT_GAIN_DB = -3\nEq2 = LowShelf 120 0.7 3\n");
  const Outcome printed = Render({"--print-preset", "--preset", mine});
  ASSERT_EQ(printed.status, 0) << printed.text;
  EXPECT_TRUE(printed.Says("\noutput_gain_db = -3\n")) << printed.text;
  EXPECT_TRUE(printed.Says("\neq2 = lowshelf 120 0.7 3\n")) << printed.text;
  EXPECT_TRUE(printed.Says("\neq1 = highshelf 1000 1 -3\n")) << "the default underneath\n" << printed.text;

  // Every digit a float holds survives, and an editor's byte-order mark is no part of
  // the first key.
  const std::string exact = Write("exact.preset", "\xEF\xBB\xBFoutput_gain_db = -3.123456789\neq2 = peaking 1234.56789 0.70710678 1.5\n");
  const Outcome digits = Render({"--print-preset", "--preset", exact});
  ASSERT_EQ(digits.status, 0) << digits.text;
  EXPECT_TRUE(digits.Says("\noutput_gain_db = -3.1234567\n")) << digits.text;
  EXPECT_TRUE(digits.Says("\neq2 = peaking 1234.5679 0.70710677 1.5\n")) << digits.text;

  // What it prints is a preset that renders as the one it came from.
  Write("printed.preset", printed.text);
  WriteWav("in.wav", SineAudio(48000, 200.0, 0.3, 9600, 2));
  ASSERT_EQ(Render({"in.wav", "-o", "a.wav", "--preset", mine}).status, 0);
  ASSERT_EQ(Render({"in.wav", "-o", "b.wav", "--preset", dir_.File("printed.preset")}).status, 0);
  EXPECT_EQ(ReadWav("a.wav").samples, ReadWav("b.wav").samples);
}

// A 2.1 file (L R LFE by its channel mask) renders as the 5.1 file with the same
// channels in their places, not with its LFE played as the centre.
TEST_F(RenderLevelsTest, TheChannelMaskPlacesTheChannels) {
  const render::Audio sine = SineAudio(48000, 300.0, 0.3, 9600, 1);
  const render::Audio other = SineAudio(48000, 500.0, 0.2, 9600, 1);
  std::vector<int32_t> threeChannels, sixChannels;
  for (size_t i = 0; i < sine.samples.size(); ++i) {
    threeChannels.insert(threeChannels.end(), {other.samples[i], 0, sine.samples[i]});
    sixChannels.insert(sixChannels.end(), {other.samples[i], 0, 0, sine.samples[i], 0, 0});
  }
  SNDFILE* file = OpenForWriting("21.wav", 3, SF_FORMAT_WAVEX | SF_FORMAT_PCM_24);
  ASSERT_NE(file, nullptr);
  int map[3] = {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_LFE};
  ASSERT_EQ(sf_command(file, SFC_SET_CHANNEL_MAP_INFO, map, sizeof map), SF_TRUE);
  sf_writef_int(file, threeChannels.data(), 9600);
  sf_close(file);
  WriteWav("51.wav", render::Audio{6, 48000, sixChannels});

  const Outcome placed = Render({"21.wav", "-o", "from21.wav"});
  ASSERT_EQ(placed.status, 0) << placed.text;
  EXPECT_TRUE(placed.Says("layout:     L R LFE placed as 6 channels")) << placed.text;
  ASSERT_EQ(Render({"51.wav", "-o", "from51.wav"}).status, 0);
  EXPECT_EQ(ReadWav("from21.wav").samples, ReadWav("from51.wav").samples);
}

TEST(DitherTest, SixteenBitOutputCarriesAQuarterStepAsAnAverageNotAsSilence) {
  TempDir dir;
  // A constant of 0.3 of a 16-bit step rounds to 0 everywhere without dither.
  render::Audio quiet{1, 48000, std::vector<int32_t>(48000, static_cast<int32_t>(0.3 * 65536) & ~0xff)};
  std::string error;
  ASSERT_TRUE(render::WriteAudio(dir.File("q.wav"), quiet, "16", error)) << error;
  render::Audio back;
  ASSERT_TRUE(render::ReadAudio(dir.File("q.wav"), back, error)) << error;
  double sum = 0;
  int32_t largest = 0;
  for (int32_t s : back.samples) {
    sum += s / 65536.0;
    largest = std::max(largest, std::abs(s / 65536));
  }
  EXPECT_NEAR(sum / static_cast<double>(back.samples.size()), 0.3, 0.02);
  EXPECT_LE(largest, 1) << "triangular dither moves a sample by less than one step either way";
}

}  // namespace
}  // namespace zq::test
