// zelkav-fit: fits the preset's equalisers so that a measured response, played through
// the chain, follows a target; writes the fitted preset and reports the residual.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "equaliser_fit.h"
#include "preset.h"

namespace {

using namespace zq;

// Printed to stdout for --help and appended to some error messages. The defaults quoted here are
// those of FitOptions and must change with them.
constexpr char kUsage[] =
    "usage: zelkav-fit --measurement FILE --target flat|tilt=DB_PER_OCTAVE|FILE --preset START -o FITTED\n"
    "                  [--band LOW_HZ HIGH_HZ] [--smoothing 3|6|12|0] [--max-boost DB] [--lock 1,2,...]\n"
    "                  [--input left|centre] [--table FILE] [--library PATH]\n"
    "Fits the unlocked equalisers (eq1 .. eq6) so that the measurement plus the chain's response\n"
    "follows the target over the band (default 200 to 10000 Hz, 1/6-octave smoothing, boost at most\n"
    "6 dB), judging every candidate through the library. --input: the chain's path from the left\n"
    "input to the left output (default: a speaker measured on its own channel) or from both inputs\n"
    "(centre: a mono signal on both speakers). The measurement and a target file are a\n"
    "measurement program's text export, FRD or CSV with a header. --table writes the curves.\n";

// Returns the exit status instead of exiting, so callers write `return Fail(...)` and main's
// locals are still destroyed.
int Fail(const std::string& message) {
  std::fprintf(stderr, "zelkav-fit: %s\n", message.c_str());
  return 2;
}

// The whole text must be a number: "12x" stops at the x and is refused, as are "inf", "nan" and an
// overflowing "1e999". Empty text needs its own test, because there the end pointer already stands
// on the terminator. `value` is overwritten even when the result is false.
bool ParseNumber(const std::string& text, double& value) {
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0' && std::isfinite(value);
}

std::string Db(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f dB", v);
  return text;
}

// The sign of the worst deviation is kept: plus means the prediction lies above the level-matched
// target, minus below it.
std::string Describe(const fit::Residual& r) {
  char text[160];
  std::snprintf(text, sizeof text, "%.2f dB RMS, worst %+.2f dB at %.0f Hz", r.rmsDb, r.worstDb, r.worstHz);
  return text;
}

}  // namespace

// Bad options are refused before a file is read, and bad files before the library is loaded and
// the search starts. The exit status is 0 after --help or a finished run and 2 for a failure
// reported through Fail.
int main(int argc, char** argv) {
  std::string measurementPath, targetText, presetPath, outPath, tablePath, library, lockText;
  fit::FitOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    const int values = arg == "--band" ? 2 : 1;
    // Runs before the option is recognised, so argv[i + 1], and argv[i + 2] for --band, exist in
    // the branches below. With `--band 200` at the end, i = 1 and argc = 3: 1 + 2 >= 3 is refused.
    if (i + values >= argc) return Fail(arg + " needs a value\n" + kUsage);
    const std::string value = argv[i + 1];
    double number = 0;
    if (arg == "--measurement") {
      measurementPath = value;
    } else if (arg == "--target") {
      targetText = value;
    } else if (arg == "--preset") {
      presetPath = value;
    } else if (arg == "-o" || arg == "--output") {
      outPath = value;
    } else if (arg == "--table") {
      tablePath = value;
    } else if (arg == "--library") {
      // The path is needed twice: `library` opens the host of the main search, options.libraryPath
      // the second handle that FitEqualisers loads for the chain floor.
      library = value;
      options.libraryPath = value;
    } else if (arg == "--input") {
      if (value != "left" && value != "centre") return Fail("--input takes left or centre, not \"" + value + "\"");
      options.input = value == "left" ? fit::ChainInput::Left : fit::ChainInput::Centre;
    } else if (arg == "--lock") {
      lockText = value;
    } else if (arg == "--band") {
      // Only the number format is checked here; CheckFitOptions judges the range later, and
      // refuses 300 to 500 Hz, for example, as less than an octave.
      double high = 0;
      if (!ParseNumber(value, number) || !ParseNumber(argv[i + 2], high)) {
        return Fail("--band takes two frequencies in Hz");
      }
      options.lowHz = number;
      options.highHz = high;
    } else if (arg == "--smoothing") {
      // A fraction is refused here, since the cast below would turn 6.5 into a valid 6.
      if (!ParseNumber(value, number) || number != std::floor(number)) return Fail("--smoothing takes 3, 6, 12 or 0");
      options.smoothing = static_cast<int32_t>(number);
    } else if (arg == "--max-boost") {
      if (!ParseNumber(value, number)) return Fail("--max-boost takes dB, 0 to 12");
      options.maxBoostDb = number;
    } else {
      return Fail("unknown option " + arg + "\n" + kUsage);
    }
    i += values;
  }
  if (measurementPath.empty() || targetText.empty() || outPath.empty()) {
    return Fail(std::string("--measurement, --target and -o are needed\n") + kUsage);
  }
  if (const std::string problem = fit::CheckFitOptions(options); !problem.empty()) return Fail(problem);
  if (!lockText.empty()) {
    std::stringstream in(lockText);
    // "1,3" sets locked[0] and locked[2]. An empty word, as in "1,,3", is refused, but a trailing
    // comma yields no further word and passes. A repeated --lock replaces the earlier list.
    for (std::string word; std::getline(in, word, ',');) {
      if (word.size() != 1 || word[0] < '1' || word[0] > '6') {
        return Fail("--lock takes band numbers 1 to 6 separated by commas, not \"" + lockText + "\"");
      }
      options.locked[static_cast<size_t>(word[0] - '1')] = true;
    }
  }

  std::string error;
  fit::Curve measurement;
  if (!fit::ReadCurve(measurementPath, measurement, error)) return Fail(error);
  fit::Target target;
  if (!fit::ParseTarget(targetText, target, error)) return Fail(error);
  render::Preset start;
  // Without --preset the fit starts from this built-in text; a given file is parsed into the same
  // object afterwards.
  render::ParsePreset(render::kDefaultPresetText, start, error);
  if (!presetPath.empty()) {
    std::ifstream file(presetPath);
    std::stringstream text;
    // Inserting a stream buffer that yields no characters sets the fail bit, so an empty file is
    // also reported as unreadable.
    if (!file || !(text << file.rdbuf())) return Fail(presetPath + ": cannot be read");
    if (!render::ParsePreset(render::WithoutByteOrderMark(text.str()), start, error)) {
      return Fail(presetPath + ": " + error);
    }
  }
  std::error_code ignored;
  // Compares the files, not the spelling of their paths, so a relative path or a link to the start
  // preset is caught too. An output that doesn't exist yet sets the ignored error and compares as
  // different.
  if (!presetPath.empty() && std::filesystem::equivalent(outPath, presetPath, ignored)) {
    return Fail("the output is the start preset; name another file");
  }

  render::ZelkavHost host(library);
  if (!host.error().empty()) return Fail(host.error());
  fit::FitReport report;
  if (!fit::FitEqualisers(host, measurement, target, start, options, report, error)) return Fail(error);

  char band[160];
  std::snprintf(band, sizeof band, "%.0f to %.0f Hz, 1/%d-octave smoothing, %s", options.lowHz, options.highHz,
                options.smoothing,
                options.input == fit::ChainInput::Left ? "left input to left output" : "centred input to left output");
  // Built once and used twice: as "# " lines at the head of the fitted preset and as the report on
  // stdout.
  const std::string lines[] = {
      std::string("band:        ") + band,
      "start:       " + Describe(report.start),
      "fitted:      " + Describe(report.result),
      "chain alone: " + Describe(report.chainFlat) + " with every equaliser flat",
      "chain floor: " + Describe(report.chainFloor) +
          " of the chain's own ripple is left when the same bands are fitted to it alone: about the least a fit "
          "of these bands reaches",
      "level:       the target matched " + Db(report.result.offsetDb) + " away from the prediction's mean",
  };
  std::ostringstream preset;
  preset << "# fitted by zelkav-fit to " << targetText << " over " << band << "\n";
  for (const std::string& line : lines) preset << "# " << line << "\n";
  preset << render::FormatPreset(report.fitted);
  {
    // The text goes to a neighbouring file first and takes the final name only once complete, so a
    // failed write leaves an earlier output untouched. The flush brings out write errors before
    // the rename, and the stream is closed first because Windows may refuse to rename an open
    // file.
    const std::string partial = outPath + ".partial";
    std::ofstream out(partial);
    if (!(out << preset.str()) || !out.flush()) return Fail(outPath + ": cannot be written");
    out.close();
    std::error_code failed;
    std::filesystem::rename(partial, outPath, failed);
    if (failed) return Fail(outPath + ": cannot be written (" + failed.message() + ")");
  }
  if (!tablePath.empty()) {
    std::ofstream table(tablePath);
    table << "hz,measurement_db,target_db,prediction_start_db,prediction_fitted_db\n";
    for (size_t i = 0; i < report.grid.size(); ++i) {
      // The offset is the mean of prediction minus target, so adding it lifts the target to the
      // fitted prediction's level: a target of 0 dB with an offset of -3.2 is written as -3.2. The
      // start prediction was judged with its own offset, so its distance from this column can
      // differ from the reported start residual.
      table << report.grid[i] << "," << report.measurement[i] << "," << report.target[i] + report.result.offsetDb
            << "," << report.predictionStart[i] << "," << report.predictionFitted[i] << "\n";
    }
    // One check covers a failed open as well as failed writes, as the stream keeps its error
    // state. The fitted preset is already in place by then and stays.
    if (!table) return Fail(tablePath + ": cannot be written");
  }
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  // The count adds the renders of both searches, while the time is wall-clock time with the two
  // running side by side.
  std::printf("renders:     %lld through the library in %.1f s\n", static_cast<long long>(report.renders),
              report.seconds);
  std::printf("written:     %s\n", outPath.c_str());
  return 0;
}
