// zelkav-render: runs a sound file through Zelkav64 as an audio host would and writes
// the virtualised stereo result, with a summary of levels, clipping and latency.
// `zelkav-render --help` lists the options; docs/presets.md describes presets and levels.
//
// `--mode sim` runs the audio through the in-process DSP module (Hardware and
// Simulation on the iSST platform) and reports the module's counters.
// `--mode offload` sends the parameters to the emulated audio driver's DSP (the
// machine's platform, or the one `--platform` names) and plays the audio on its
// offload pin. `--mode board` sends the preset to the emulated Realtek board (Hardware
// on "RTKUSB") and runs the audio through the board's DSP module; the board memory is
// ZQ_RTKUSB_BOARD_FILE or a file in the temporary folder, programmed on first use.
//
// `--automation` makes the parameter calls of a timeline between the blocks
// (automation.h). The effect runs at 48000 Hz: inputs at other rates are converted
// on the way in, and the output is converted back to the input's rate, or to `--rate`.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <fstream>
#include <sstream>
#include <string>

#include "board_mode.h"
#include "channel_layout.h"
#include "demo_signal.h"
#include "heard_channels.h"
#include "levels.h"
#include "levels_file.h"
#include "loudness.h"
#include "render_job.h"
#include "private_temp.h"
#include "render_outputs.h"
#include "resample.h"
#include "sound_stream.h"
#include "summary.h"

namespace {

using namespace zq::render;
namespace fs = std::filesystem;

constexpr char kUsage[] =
    "usage: zelkav-render [INPUT.wav] [-o OUTPUT.wav] [--preset FILE] [--format 16|24|32|float]\n"
    "                     [--mode host|sim|offload|board] [--platform isst|acp] [--automation FILE]\n"
    "                     [--rate HZ] [--tail MS] [--demo-seconds S] [--library PATH]\n"
    "                     [--levels FILE] [--summary-json FILE] [--force]\n"
    "       zelkav-render --print-preset [--preset FILE]\n"
    "\n"
    "Renders INPUT.wav (or, without one, a built-in demo) through the library as an audio\n"
    "host does and writes the virtualised stereo result (default out.wav).\n"
    "\n"
    "  -o, --output FILE   the output file, WAV, FLAC or AIFF as its name ends (.wav, .flac,\n"
    "                      .aiff); it must not be the input, and an existing regular file\n"
    "                      is replaced (the summary says so), keeping its mode; a symbolic\n"
    "                      link's file is replaced through the link\n"
    "  --force             replace write-protected outputs too\n"
    "  --preset FILE       a preset laid over the default preset (docs/presets.md)\n"
    "  --print-preset      print the effective preset in the preset format and exit\n"
    "  --format F          output samples: 16 (TPDF-dithered), 24 (default), 32 or float\n"
    "  --mode M            host (default), sim (in-process DSP module), offload (the emulated\n"
    "                      driver's DSP), board (the emulated Realtek board's DSP)\n"
    "  --platform P        offload mode's DSP platform: isst or acp (default: the processor's)\n"
    "  --automation FILE   parameter changes over time (docs/tuning.md)\n"
    "  --rate HZ           output sample rate, 8000 to 384000 (default: the input's)\n"
    "  --tail MS           render MS milliseconds of silence after the input, 0 to 60000,\n"
    "                      so that the filters' ring-out is kept (default 0)\n"
    "  --demo-seconds S    length of the built-in demo, above 0 up to 600 (default 6)\n"
    "  --library PATH      the library to load (default: Zelkav64 beside the program)\n"
    "  --levels FILE       write the levels over time as CSV: per 50 ms of the output, each\n"
    "                      input and output channel's peak and RMS in dBFS and the clipped\n"
    "                      output samples (docs/tuning.md)\n"
    "  --summary-json FILE write the summary as JSON too (docs/tuning.md)\n"
    "  -h, --help          this text\n";

struct Options {
  std::string inputPath, outputPath = "out.wav", presetPath, format = "24", libraryPath, automationPath;
  std::string levelsPath, summaryJsonPath;
  int32_t outputRate = 0;  // 0: the input's
  double demoSeconds = 6.0;
  double tailMs = 0.0;
  bool printPreset = false;
  bool force = false;  // replace write-protected outputs too
  RenderMode mode = RenderMode::Host;
  OffloadPlatform platform = OffloadPlatform::Machine;
  Container container = Container::Wav;
};

// The whole text of `path`; false with `why` for a file that cannot be read, and for a
// folder (which a stream opens and reads as empty text: a preset named by mistake as
// its folder would render the defaults without a word).
bool ReadText(const std::string& path, std::string& text, std::string& why) {
  std::error_code ignored;
  if (fs::is_directory(path, ignored)) {
    why = "it is a folder";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = std::strerror(errno);
    return false;
  }
  std::ostringstream content;
  content << in.rdbuf();
  text = content.str();
  return true;
}

// A number that is the whole word and lies in [min, max].
bool ParseNumber(const std::string& word, double min, double max, double& value) {
  char* end = nullptr;
  const double v = std::strtod(word.c_str(), &end);
  if (word.empty() || *end != '\0' || !(v >= min && v <= max)) return false;
  value = v;
  return true;
}

// Fills `options`; false with `error` naming the option, the value and the valid ones.
bool ParseOptions(int argc, char** argv, Options& options, bool& help, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      help = true;
      return true;
    }
    if (arg == "--print-preset") {
      options.printPreset = true;
      continue;
    }
    if (arg == "--force") {
      options.force = true;
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      static const char* const kValued[] = {"-o",     "--output",   "--preset", "--format",       "--mode",
                                            "--platform", "--automation", "--rate", "--demo-seconds", "--library",
                                            "--tail", "--levels", "--summary-json"};
      if (std::find_if(std::begin(kValued), std::end(kValued), [&](const char* o) { return arg == o; }) ==
          std::end(kValued)) {
        error = "unknown option " + arg + " (see --help for the options)";
        return false;
      }
      if (i + 1 >= argc) {
        error = arg + " needs a value (see --help)";
        return false;
      }
      const std::string value = argv[++i];
      const auto bad = [&](const std::string& valid) {
        error = arg + " " + value + ": " + valid;
        return false;
      };
      double number = 0;
      if (arg == "-o" || arg == "--output") {
        options.outputPath = value;
      } else if (arg == "--preset") {
        options.presetPath = value;
      } else if (arg == "--automation") {
        options.automationPath = value;
      } else if (arg == "--library") {
        options.libraryPath = value;
      } else if (arg == "--levels") {
        options.levelsPath = value;
      } else if (arg == "--summary-json") {
        options.summaryJsonPath = value;
      } else if (arg == "--format") {
        if (value != "16" && value != "24" && value != "32" && value != "float") return bad("valid formats are 16, 24, 32 and float");
        options.format = value;
      } else if (arg == "--mode") {
        if (value == "host") {
          options.mode = RenderMode::Host;
        } else if (value == "sim") {
          options.mode = RenderMode::Simulation;
        } else if (value == "offload") {
          options.mode = RenderMode::Offload;
        } else if (value == "board") {
          options.mode = RenderMode::Board;
        } else {
          return bad("valid modes are host, sim, offload and board");
        }
      } else if (arg == "--platform") {
        const std::optional<OffloadPlatform> named = ParseOffloadPlatform(value);
        if (!named) return bad("valid platforms are isst and acp");
        options.platform = *named;
      } else if (arg == "--rate") {
        if (!ParseNumber(value, kMinSampleRate, kMaxSampleRate, number) || number != std::floor(number)) {
          return bad("a whole number of Hz from " + std::to_string(kMinSampleRate) + " to " +
                     std::to_string(kMaxSampleRate));
        }
        options.outputRate = static_cast<int32_t>(number);
      } else if (arg == "--demo-seconds") {
        if (!ParseNumber(value, 0, 600, number) || number == 0) return bad("seconds above 0, up to 600");
        options.demoSeconds = number;
      } else if (arg == "--tail") {
        if (!ParseNumber(value, 0, 60000, number)) return bad("milliseconds from 0 to 60000");
        options.tailMs = number;
      }
    } else if (options.inputPath.empty()) {
      options.inputPath = arg;
    } else {
      error = "a second input " + arg + " (one input file; the output is named with -o)";
      return false;
    }
  }
  return ContainerOfName(options.outputPath, options.format, options.container, error);
}

// The same file, however named (links, relative paths): compared by identity when both
// exist, else by their normalised absolute paths.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ignored;
  if (fs::exists(a, ignored) && fs::exists(b, ignored)) return fs::equivalent(a, b, ignored);
  return fs::weakly_canonical(fs::absolute(a, ignored), ignored) == fs::weakly_canonical(fs::absolute(b, ignored), ignored);
}

std::string Absolute(const std::string& path) {
  std::error_code ignored;
  return path.empty() ? path : fs::absolute(path, ignored).string();
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "zelkav-render: %s\n", message.c_str());
  return 1;
}


}  // namespace

int main(int argc, char** argv) {
  const auto start = std::chrono::steady_clock::now();
  Options options;
  bool help = false;
  std::string error;
  if (!ParseOptions(argc, argv, options, help, error)) {
    std::fprintf(stderr, "zelkav-render: %s\n", error.c_str());
    return 2;
  }
  if (help) {
    std::fputs(kUsage, stdout);
    return 0;
  }

  Preset preset;
  if (!ParsePreset(kDefaultPresetText, preset, error)) return Fail("default preset: " + error);
  if (!options.presetPath.empty()) {
    std::string text;
    std::string why;
    if (!ReadText(options.presetPath, text, why)) return Fail("cannot read the preset " + options.presetPath + ": " + why);
    if (!ParsePreset(text, preset, error)) return Fail(options.presetPath + ": " + error);
  }
  if (options.printPreset) {
    std::printf("# the effective preset: %s laid over the default\n%s",
                options.presetPath.empty() ? "no preset file" : options.presetPath.c_str(), FormatPreset(preset).c_str());
    return 0;
  }

  Automation automation;
  if (!options.automationPath.empty()) {
    std::string text;
    std::string why;
    if (!ReadText(options.automationPath, text, why)) {
      return Fail("cannot read the automation " + options.automationPath + ": " + why);
    }
    if (!ParseAutomation(text, kBlockFrames, 48000, automation, error, &preset)) {
      return Fail(options.automationPath + ": " + error);
    }
  }

  // Refused before anything is read or written: rendering into the input destroys it,
  // and two results written to one name leave one of them.
  const std::vector<std::pair<std::string, std::string>> written = {
      {options.outputPath, "the output"}, {options.levelsPath, "the levels file"}, {options.summaryJsonPath, "the summary's JSON"}};
  for (size_t i = 0; i < written.size(); ++i) {
    if (written[i].first.empty()) continue;
    if (!options.inputPath.empty() && SameFile(options.inputPath, written[i].first)) {
      return Fail(written[i].second + " " + written[i].first + " is the input file; name another" +
                  (i == 0 ? " output with -o" : " file"));
    }
    for (size_t k = 0; k < i; ++k) {
      if (!written[k].first.empty() && SameFile(written[k].first, written[i].first)) {
        return Fail(written[i].second + " " + written[i].first + " is also " + written[k].second + "; name another file");
      }
    }
  }

  // The input: a file read block by block, or the built-in demo.
  SoundReader reader;
  Audio demo;
  if (options.inputPath.empty()) {
    demo = AudioFromFloats(DemoSignal(options.demoSeconds), 2, 48000);
  } else if (!reader.Open(options.inputPath, error)) {
    return Fail(error);
  }
  const bool fromFile = !options.inputPath.empty();
  const int32_t channels = fromFile ? reader.channels() : demo.channels;
  const int32_t rate = fromFile ? reader.sampleRate() : demo.sampleRate;
  const int64_t fileFrames = fromFile ? reader.frames() : demo.frames();
  if (options.outputRate == 0) options.outputRate = rate;
  for (int32_t r : {rate, options.outputRate}) {
    if (r < kMinSampleRate || r > kMaxSampleRate) {
      return Fail("sample rate " + std::to_string(r) + " Hz is outside " + std::to_string(kMinSampleRate) + " .. " +
                  std::to_string(kMaxSampleRate) + " Hz");
    }
  }
  if (channels < 1 || channels > 8) {
    return Fail("the input has " + std::to_string(channels) + " channels; 1 to 8 are supported");
  }
  // The file's own channels, and those of them the effect hears (heard_channels.h).
  const FileChannels fileChannels = fromFile ? PlaceFileChannels(reader.fileChannels(), reader.positions())
                                             : PlaceFileChannels(channels, {});
  const std::vector<int32_t> unheard = UnheardFileChannels(fileChannels, options.mode != RenderMode::Host);
  if (static_cast<int32_t>(unheard.size()) == fileChannels.count) {
    return Fail(options.inputPath + ": the effect hears none of its channels " + NameFileChannels(fileChannels, unheard) +
                " (" + UnheardReason(options.mode != RenderMode::Host) +
                "), so the render would be silence");
  }
  const auto tailFrames = static_cast<int64_t>(std::llround(options.tailMs * rate / 1000.0));
  const auto expectedFrames =
      static_cast<int64_t>(std::llround(static_cast<double>(fileFrames + tailFrames) * 48000.0 / rate));

  // Progress only on a terminal, and only once a render has taken more than a second.
  const bool terminal = isatty(STDERR_FILENO) != 0;
  bool progressShown = false;
  const auto progress = [&](int64_t done) {
    if (!terminal || std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) return;
    std::fprintf(stderr, "\rrendering %3.0f%%", 100.0 * static_cast<double>(done) / std::max<int64_t>(expectedFrames, 1));
    progressShown = true;
  };

  if (options.mode == RenderMode::Simulation) {
    ForceIntelProcessor();
    std::fprintf(stderr, "zelkav-render: sim mode: the processor is reported as GenuineIntel so that the board link "
                         "picks the iSST module\n");
  }
  if (options.mode == RenderMode::Offload && !PrepareOffload(options.platform, argv[0], error)) return Fail(error);
  // The DSP modes' registry file and board mode's default board memory live in a
  // private folder of this render (private_temp.h), removed when it ends; board mode's
  // working folder is another, kept for the address file. Never a name known beforehand.
  std::optional<PrivateTempDir> scratch, boardFolder;
  if (options.mode != RenderMode::Host) {
    scratch.emplace("zelkav-render");
    if (scratch->path().empty()) return Fail(scratch->error());
    if (!std::getenv("ZQ_REGISTRY_FILE")) ShortenParameterBatching(scratch->File("registry.reg"));
  }
  if (options.mode == RenderMode::Board) {
    boardFolder.emplace("zelkav-render-board");
    if (boardFolder->path().empty()) return Fail(boardFolder->error());
    const std::string boardFile = PrepareBoardFile(scratch->File("board.bin"));
    std::fprintf(stderr, "zelkav-render: board mode: the emulated board's memory is %s\n", boardFile.c_str());
    // The library writes its register address file into the working folder: that is a
    // private folder of this render's own, not the caller's, kept for that file.
    boardFolder->Keep();
    const fs::path folder = boardFolder->path();
    std::error_code failed;
    for (std::string* path : {&options.outputPath, &options.libraryPath, &options.levelsPath, &options.summaryJsonPath}) {
      *path = Absolute(*path);
    }
    fs::current_path(folder, failed);
    if (failed) return Fail("cannot enter the board mode's folder " + folder.string() + ": " + failed.message());
    HoldBackAddressFile();
    std::fprintf(stderr, "zelkav-render: board mode: the register address file goes to %s when the render ends\n",
                 folder.c_str());
  }
  // A render that fails leaves no stand-in in the file's place.
  struct DropStandInOnExit {
    bool board;
    ~DropStandInOnExit() {
      if (board) DropAddressFileStandIn();
    }
  } dropStandIn{options.mode == RenderMode::Board};
  ZelkavHost host(options.libraryPath);
  if (!host.error().empty()) return Fail(host.error());

  // An existing output is replaced, and the summary says so: re-rendering into the same
  // file is the usual loop, but a file must never vanish without a word. Every file is
  // written beside its name and takes it only when the render is whole (render_outputs.h).
  std::error_code existsFailed;
  const bool replacing = fs::exists(options.outputPath, existsFailed);
  RenderOutputs outputs(options.force);
  const std::string partialPath = outputs.Add(options.outputPath);
  if (partialPath.empty()) return Fail(outputs.error());
  SoundWriter writer;
  if (!writer.Open(partialPath, 2, options.outputRate, options.format, error, options.container)) {
    return Fail(outputs.Named(error));
  }
  LevelsFile levelsFile;
  const std::string levelsPartial = options.levelsPath.empty() ? "" : outputs.Add(options.levelsPath);
  const std::string summaryJsonPartial = options.summaryJsonPath.empty() ? "" : outputs.Add(options.summaryJsonPath);
  if (!outputs.error().empty()) return Fail(outputs.error());
  if (!levelsPartial.empty() && !levelsFile.Open(levelsPartial, channels, 2, error)) return Fail(outputs.Named(error));

  // File -> 48 kHz: read in chunks, converted, and handed out a block at a time.
  LevelMeter levelsIn(channels), levelsEffect(2), levelsOut(2);
  LoudnessMeter loudnessIn(channels, rate), loudnessOut(2, options.outputRate);
  if (!options.levelsPath.empty()) {
    levelsIn.ReportBlocks(rate, kLevelBlocksPerSecond, levelsFile.InputReport());
    levelsEffect.ReportBlocks(48000, kLevelBlocksPerSecond, levelsFile.ChainReport());
    levelsOut.ReportBlocks(options.outputRate, kLevelBlocksPerSecond, levelsFile.OutputReport());
  }
  StreamResampler toEffect(channels, rate, 48000), fromEffect(2, 48000, options.outputRate);
  std::vector<int32_t> chunk, pending, converted;
  size_t pendingStart = 0;  // words of `pending` already handed out
  int64_t demoTaken = 0, tailLeft = tailFrames;
  bool inputEnded = false;
  constexpr int64_t kChunkFrames = 4096;
  const auto readChunk = [&]() -> int64_t {
    int64_t n = 0;
    if (fromFile) {
      n = reader.Read(kChunkFrames, chunk);
    } else {
      n = std::min<int64_t>(kChunkFrames, fileFrames - demoTaken);
      chunk.assign(demo.samples.begin() + demoTaken * channels, demo.samples.begin() + (demoTaken + n) * channels);
      demoTaken += n;
    }
    if (n > 0) {
      levelsIn.Add(chunk.data(), n);
      loudnessIn.Add(chunk.data(), n);
      return n;
    }
    n = std::min<int64_t>(kChunkFrames, tailLeft);  // then the tail's silence
    chunk.assign(static_cast<size_t>(n * channels), 0);
    tailLeft -= n;  // no part of the input's levels: its rows of the levels over time read silence
    return n;
  };
  const BlockSource source = [&](int32_t* out, int32_t maxFrames) -> int32_t {
    const auto wanted = static_cast<size_t>(maxFrames) * static_cast<size_t>(channels);
    while (pending.size() - pendingStart < wanted && !inputEnded && error.empty()) {
      const int64_t n = readChunk();
      inputEnded = n == 0;
      if (!toEffect.Process(chunk.data(), static_cast<size_t>(n), inputEnded, pending, error)) return 0;
    }
    const size_t take = std::min(wanted, pending.size() - pendingStart);
    std::copy_n(pending.begin() + static_cast<std::ptrdiff_t>(pendingStart), take, out);
    pendingStart += take;
    if (pendingStart > (size_t{1} << 16)) {  // drop what was handed out, now and then
      pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(pendingStart));
      pendingStart = 0;
    }
    return static_cast<int32_t>(take / static_cast<size_t>(channels));
  };
  // 48 kHz -> the output: measured, converted, measured again and written.
  const WrittenMeters measured{&levelsOut, &loudnessOut};
  const auto deliver = [&](std::string& why) {
    const auto frames = static_cast<int64_t>(converted.size() / 2);
    const bool written = writer.Write(converted.data(), frames, why, measured);  // measured as written
    converted.clear();
    return written;
  };
  const BlockSink sink = [&](const int32_t* stereo, int32_t frames, std::string& why) {
    levelsEffect.Add(stereo, frames);
    return fromEffect.Process(stereo, static_cast<size_t>(frames), false, converted, why) && deliver(why);
  };
  RenderResult result;
  const bool rendered = RenderStream(host, preset, channels, source, sink, result, error, progress, options.mode,
                                     options.automationPath.empty() ? nullptr : &automation);
  if (progressShown) std::fprintf(stderr, "\n");
  // A render that fails leaves no output behind that could pass for a whole one (the
  // outputs remove what they did not commit).
  const auto failRemoving = [&](const std::string& message) {
    std::string ignored;
    writer.Close(ignored);
    levelsFile.Close(ignored);
    return Fail(outputs.Named(message));
  };
  if (!rendered || !error.empty()) return failRemoving(error);
  if (!fromEffect.Process(nullptr, 0, true, converted, error) || !deliver(error) || !writer.Close(error)) {
    return failRemoving(error);
  }
  if (fromFile && reader.shortRead()) {
    return failRemoving(options.inputPath + " is truncated: it ended before the " + std::to_string(fileFrames) +
                        " frames its header announces");
  }
  levelsIn.FinishBlocks();
  levelsEffect.FinishBlocks();
  levelsOut.FinishBlocks();
  if (!levelsFile.Close(error)) return failRemoving(error);

  RenderSummary summary;
  summary.inputPath = options.inputPath;
  // The file's channels with their levels, wherever the placement put them.
  std::vector<ChannelLevel> fileLevelsIn;
  for (int32_t c = 0; c < fileChannels.count; ++c) {
    fileLevelsIn.push_back(levelsIn.Levels()[static_cast<size_t>(fileChannels.placedAt[static_cast<size_t>(c)])]);
    // A file the mask placed elsewhere shows its channels by their speakers.
    if (!reader.layoutNote.empty()) fileLevelsIn.back().speaker = SpeakerOf(fileChannels, c + 1);
  }
  summary.input = {fileChannels.count, rate, fileLevelsIn, loudnessIn.Result()};
  summary.output = {2, options.outputRate, levelsOut.Levels(), loudnessOut.Result()};
  // Clipping happens in the graph (its final saturation, at 48000 Hz) or in the
  // conversion back: a sample at full scale in either counts.
  const std::vector<ChannelLevel> levelsChain = levelsEffect.Levels();
  for (size_t c = 0; c < summary.output.levels.size(); ++c) {
    summary.output.levels[c].clipped = std::max(summary.output.levels[c].clipped, levelsChain[c].clipped);
  }
  summary.outputPath = options.outputPath;
  summary.format = options.format;
  summary.container = options.container;
  summary.replacing = replacing;
  if (fromFile) {
    summary.layoutNote = reader.layoutNote;
    summary.clippedOnRead = reader.clippedOnRead;
    summary.fileLevels = reader.FileLevels();
  }
  if (rate != 48000 || options.outputRate != 48000) summary.resamplerName = ResamplerName();
  summary.inputFrames = fileFrames;
  summary.tailMs = options.tailMs;
  // Input channels the effect does not hear are named, not dropped without a word.
  summary.unheardChannels = unheard;
  summary.unheardReason = UnheardReason(options.mode != RenderMode::Host);
  // Changes due at or after the last block never ran: say so rather than drop them.
  for (const AutomationChange& change : automation.changes) {
    if (change.firstBlock * kBlockFrames >= result.framesRendered) ++summary.lateAutomationChanges;
  }
  summary.framesRendered = result.framesRendered;
  summary.latencySamples = preset.bypass || !preset.immersive ? 0 : kChainLatencyFrames;
  summary.mode = options.mode;
  if (options.mode == RenderMode::Offload) summary.platformName = OffloadPlatformName();
  summary.parameterCalls = result.parameterCalls;
  summary.automationCalls = result.automationCalls;
  summary.parameterBytesSent = result.parameterBytesSent;
  summary.module = result.module;
  summary.offload = result.offload;
  summary.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  if (!summaryJsonPartial.empty()) {
    errno = 0;
    std::ofstream json(summaryJsonPartial, std::ios::binary | std::ios::trunc);
    json << SummaryJson(summary).dump(2) << "\n";
    json.close();
    if (!json) return failRemoving("cannot write the summary's JSON " + summaryJsonPartial + ": " + SystemReason(errno));
  }
  if (!outputs.Commit(error)) return failRemoving(error);
  std::fputs(FormatSummaryText(summary).c_str(), stdout);
  return 0;
}
