/*
 * Turns the command line into a RenderOptions and a ParseOutcome. Plain paths and flags are bound
 * straight to their fields, while the options with restricted values go through Accepting, whose
 * callbacks test a word and store it in the same step during app.parse. After the parse come the
 * checks that need the whole line: help, leftover words, then the container that the output's name
 * and format allow. Failures of the parse and of these checks end as Refused with one line in
 * error.
 */
#include "render_options.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdlib>
#include <functional>

#include "resample.h"

namespace zq::render {

// The extern declaration in the header gives this const array external linkage; without that
// include it would be private to this file. The ranges and defaults are written out as text, so a
// change to kMinSampleRate, a check below or a default in RenderOptions has to be made here too.
const char kRenderUsage[] =
    "usage: zelkav-render [INPUT.wav] [-o OUTPUT.wav] [--preset FILE] [--format 16|24|32|float]\n"
    "                     [--mode host|sim|offload|board] [--platform isst|acp] [--automation FILE]\n"
    "                     [--rate HZ] [--tail MS] [--demo-seconds S] [--library PATH]\n"
    "                     [--levels FILE] [--summary-json FILE] [--force]\n"
    "       zelkav-render --print-preset [--preset FILE]\n"
    "       zelkav-render --print-preset-keys\n"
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
    "  --print-preset-keys print the preset keys with their ranges and the default preset\n"
    "                      as JSON and exit (for the tuning console)\n"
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

namespace {

// A number that is the whole word and lies in [min, max].
bool ParseNumber(const std::string& word, double min, double max, double& value) {
  // strtod leaves end at the first character it could not use, so "48k" stops at the k and is
  // refused. An empty word also ends on the terminator and would read as 0, hence its own test.
  // The range is written as a negated "inside" so that NaN, which fails both comparisons, is
  // refused as well. value is untouched on refusal.
  char* end = nullptr;
  const double v = std::strtod(word.c_str(), &end);
  if (word.empty() || *end != '\0' || !(v >= min && v <= max)) return false;
  value = v;
  return true;
}

// A CLI11 check that stores the value it accepts. Its refusal reads "VALUE: what is
// valid"; CLI11 puts the option's name and ": " before it, which the parser turns into
// the renderer's "--rate 1000: a whole number ..." form.
CLI::Validator Accepting(const std::function<bool(const std::string&)>& take, const std::string& valid) {
  // An empty string tells CLI11 that the value passed; other text is the refusal. take and valid
  // are captured by copy because the check runs in app.parse, after this call's arguments are
  // gone.
  return CLI::Validator(
      [take, valid](std::string& value) { return take(value) ? std::string() : value + ": " + valid; }, "");
}

}  // namespace

ParseOutcome ParseRenderOptions(int argc, const char* const* argv, RenderOptions& options, std::string& error) {
  CLI::App app("zelkav-render");
  app.set_help_flag();  // the usage text above is the help
  app.allow_extras();  // unknown options and a second input are refused below, in the renderer's words
  // An option given twice takes its last value: scripts/run names an output that the
  // caller's -o replaces.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  bool help = false;
  app.add_flag("-h,--help", help);
  app.add_option("input", options.inputPath);
  app.add_option("-o,--output", options.outputPath);
  app.add_option("--preset", options.presetPath);
  app.add_option("--automation", options.automationPath);
  app.add_option("--library", options.libraryPath);
  app.add_option("--levels", options.levelsPath);
  app.add_option("--summary-json", options.summaryJsonPath);
  app.add_flag("--print-preset", options.printPreset);
  app.add_flag("--print-preset-keys", options.printPresetKeys);
  app.add_flag("--force", options.force);
  // Only gives CLI11 somewhere to put the word; the checks below have already stored the converted
  // value in options.
  std::string ignored;
  app.add_option("--format", ignored)
      ->check(Accepting(
          [&](const std::string& v) {
            if (v != "16" && v != "24" && v != "32" && v != "float") return false;
            options.format = v;
            return true;
          },
          "valid formats are 16, 24, 32 and float"));
  app.add_option("--mode", ignored)
      ->check(Accepting(
          [&](const std::string& v) {
            const struct {
              const char* name;
              RenderMode mode;
            } modes[] = {{"host", RenderMode::Host},
                         {"sim", RenderMode::Simulation},
                         {"offload", RenderMode::Offload},
                         {"board", RenderMode::Board}};
            for (const auto& m : modes) {
              // The comma operator stores the mode, then yields true as the returned value.
              if (v == m.name) return options.mode = m.mode, true;
            }
            return false;
          },
          "valid modes are host, sim, offload and board"));
  app.add_option("--platform", ignored)
      ->check(Accepting(
          [&](const std::string& v) {
            const std::optional<OffloadPlatform> named = ParseOffloadPlatform(v);
            if (named) options.platform = *named;
            return named.has_value();
          },
          "valid platforms are isst and acp"));
  app.add_option("--rate", ignored)
      ->check(Accepting(
          [&](const std::string& v) {
            double hz = 0;
            // The floor comparison refuses fractions: 44100.5 is in range but differs from 44100,
            // while 4.41e4 is accepted. The range test also keeps the cast to int32_t from
            // overflowing.
            if (!ParseNumber(v, kMinSampleRate, kMaxSampleRate, hz) || hz != std::floor(hz)) return false;
            options.outputRate = static_cast<int32_t>(hz);
            return true;
          },
          "a whole number of Hz from " + std::to_string(kMinSampleRate) + " to " + std::to_string(kMaxSampleRate)));
  app.add_option("--demo-seconds", ignored)
      ->check(Accepting([&](const std::string& v) { return ParseNumber(v, 0, 600, options.demoSeconds) && options.demoSeconds > 0; },
                        "seconds above 0, up to 600"));
  app.add_option("--tail", ignored)
      ->check(Accepting([&](const std::string& v) { return ParseNumber(v, 0, 60000, options.tailMs); },
                        "milliseconds from 0 to 60000"));

  // ValidationError and ArgumentMismatch both derive from ParseError, so the general handler has
  // to stay last.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ValidationError& refused) {
    error = refused.what();
    // Only the first ": " goes, so "--rate: 1000: a whole number" becomes "--rate 1000: a whole
    // number".
    if (const size_t colon = error.find(": "); colon != std::string::npos) error.replace(colon, 2, " ");
    return ParseOutcome::Refused;
  } catch (const CLI::ArgumentMismatch& missing) {
    const std::string what = missing.what();
    // Keeps the part before the first ": ", the option's name; without a separator the whole text
    // is kept.
    error = what.substr(0, what.find(": ")) + " needs a value (see --help)";
    return ParseOutcome::Refused;
  } catch (const CLI::ParseError& other) {
    error = std::string(other.what()) + " (see --help)";
    return ParseOutcome::Refused;
  }
  // Help comes after the parse but before the leftovers: a bad value is still refused beside -h,
  // an unknown option is not.
  if (help) return ParseOutcome::Help;
  // Unknown options are looked for first, so one is reported even when a second input stands
  // before it. A lone "-" counts as an input, not an option.
  for (const std::string& extra : app.remaining()) {
    if (extra.size() > 1 && extra[0] == '-') {
      error = "unknown option " + extra + " (see --help for the options)";
      return ParseOutcome::Refused;
    }
  }
  if (!app.remaining().empty()) {
    error = "a second input " + app.remaining().front() + " (one input file; the output is named with -o)";
    return ParseOutcome::Refused;
  }
  // Needs the final name and format, so it follows the parse. It also runs for the print flags,
  // which return Render too and are left to the caller to look at.
  if (!ContainerOfName(options.outputPath, options.format, options.container, error)) return ParseOutcome::Refused;
  return ParseOutcome::Render;
}

}  // namespace zq::render
