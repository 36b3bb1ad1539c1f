/*
 * Turns the text of a measured response into a Curve and evaluates such curves on other
 * frequencies. ReadCurve loads a file and hands it to ParseCurve, which cuts lines into fields,
 * finds the two columns and checks the numbers. Interpolate and Smooth search the result by
 * bisection, so they need a curve with at least one point and strictly rising frequencies, which
 * ParseCurve enforces. ParseTarget builds a Target whose At may read such a curve too. The parsers
 * replace their result only on success.
 */
#include "measurement.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "trimmed.h"

namespace zq::fit {
namespace {

// A line with semicolons is split at those (and tabs), and its commas are decimal commas,
// as spreadsheets in many languages write numbers; a line with commas or tabs is split at
// those only (a CSV header's names may hold spaces); any other at runs of spaces.
std::vector<std::string> Fields(const std::string& line) {
  const bool semicolons = line.find(';') != std::string::npos;
  const bool delimited = semicolons || line.find_first_of(",\t") != std::string::npos;
  const auto separates = [&](char c) {
    if (!delimited) return c == ' ';
    return c == ';' || c == '\t' || (!semicolons && c == ',');
  };
  std::vector<std::string> fields;
  std::string field;
  // The added separator closes the last field, so the loop needs no flush after it.
  for (char c : line + (delimited ? "\t" : " ")) {
    if (separates(c)) {
      field = render::Trimmed(field);
      // In a delimited line an empty field is kept, so that later fields stay in their columns:
      // "1000,,80" gives three fields. Between spaces an empty field only means a run of them, and
      // is dropped.
      if (!field.empty() || delimited) fields.push_back(field);
      field.clear();
    } else {
      // "1000;80,25" thus yields "1000" and "80.25", which strtod can read in the C locale.
      field += semicolons && c == ',' ? '.' : c;
    }
  }
  return fields;
}

// True only when strtod consumes the whole word, so "80dB" fails. It also accepts "inf" and "nan",
// which is why callers test std::isfinite themselves.
bool Number(const std::string& word, double& value) {
  char* end = nullptr;
  value = std::strtod(word.c_str(), &end);
  return !word.empty() && *end == '\0';
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Quotes go too, so that a quoted "Hz" equals hz in NamesFrequency, which compares that name
  // whole.
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return s;
}

bool NamesFrequency(const std::string& name) { return name.find("freq") != std::string::npos || name == "hz"; }
bool NamesLevel(const std::string& name) {
  for (const char* word : {"spl", "db", "mag", "level", "gain"}) {
    if (name.find(word) != std::string::npos) return true;
  }
  return false;
}

// Levels a measurement can hold: SPL up to a few hundred dB, relative levels far below 0.
constexpr double kLevelLimitDb = 400;

}  // namespace

bool ParseCurve(const std::string& raw, Curve& curve, std::string& error) {
  // A UTF-8 byte order mark would otherwise stick to the first field and make a number there look
  // like a header.
  const std::string text = raw.rfind("\xEF\xBB\xBF", 0) == 0 ? raw.substr(3) : raw;
  Curve parsed;
  // Without a header, frequency comes first and level second.
  size_t frequencyColumn = 0, levelColumn = 1;
  bool header = false;
  std::istringstream in(text);
  int32_t number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    const std::string at = "line " + std::to_string(number) + ": ";
    line = render::Trimmed(line);
    if (line.empty() || line[0] == '*' || line[0] == '#' || line[0] == ';') continue;
    const std::vector<std::string> fields = Fields(line);
    double first = 0;
    // A first field that is no number marks the line as a header. Fields returns at least one
    // field here, as the line is not empty.
    if (!Number(fields[0], first)) {
      // A header names the columns, once and before the numbers.
      if (header || !parsed.hz.empty()) {
        error = at + "\"" + fields[0] + "\" is not a number";
        return false;
      }
      header = true;
      bool frequencyFound = false, levelFound = false;
      for (size_t c = 0; c < fields.size(); ++c) {
        const std::string name = Lower(fields[c]);
        // The first match wins for each column. Frequency is tested first, so a name that fits
        // both counts as the level only once a frequency column is found.
        if (!frequencyFound && NamesFrequency(name)) {
          frequencyColumn = c;
          frequencyFound = true;
        } else if (!levelFound && NamesLevel(name)) {
          levelColumn = c;
          levelFound = true;
        }
      }
      if (!frequencyFound || !levelFound) {
        error = at + "the header names no " + std::string(frequencyFound ? "level" : "frequency") +
                " column (" + (frequencyFound ? "spl, db, mag, magnitude, level or gain" : "freq, frequency or hz") +
                ")";
        return false;
      }
      continue;
    }
    // Fields up to the further of the two columns must exist: columns 0 and 3 need four. Anything
    // after that is neither required nor checked.
    const size_t needed = std::max(frequencyColumn, levelColumn) + 1;
    if (fields.size() < needed) {
      error = at + "expected " + std::to_string(needed) + " numbers (frequency and level), found " +
              std::to_string(fields.size());
      return false;
    }
    double hz = 0, db = 0;
    // Columns lying between the two must be finite numbers as well, even though their values are
    // not used.
    for (size_t c = 0; c < needed; ++c) {
      double v = 0;
      if (!Number(fields[c], v) || !std::isfinite(v)) {
        error = at + "\"" + fields[c] + "\" is not a number";
        return false;
      }
    }
    Number(fields[frequencyColumn], hz);
    Number(fields[levelColumn], db);
    if (hz <= 0) {
      error = at + "frequency " + fields[frequencyColumn] + " Hz is not above 0";
      return false;
    }
    // Equal frequencies are refused too: Interpolate divides by the log of the ratio of two
    // neighbours, which would be 0.
    if (!parsed.hz.empty() && hz <= parsed.hz.back()) {
      error = at + "frequency " + fields[frequencyColumn] + " Hz does not rise above the line before's";
      return false;
    }
    if (std::abs(db) > kLevelLimitDb) {
      error = at + "level " + fields[levelColumn] + " dB is beyond +-400 dB";
      return false;
    }
    parsed.hz.push_back(hz);
    parsed.db.push_back(db);
  }
  if (parsed.hz.size() < 2) {
    error = parsed.hz.empty() ? "the text holds no frequency and level lines" : "the text holds one frequency only";
    return false;
  }
  curve = std::move(parsed);
  return true;
}

bool ReadCurve(const std::string& path, Curve& curve, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  // Inserting an empty buffer sets the stream's failbit, so an empty file is reported here and not
  // by ParseCurve.
  if (!file || !(text << file.rdbuf())) {
    error = path + ": cannot be read";
    return false;
  }
  if (!ParseCurve(text.str(), curve, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

double Interpolate(const Curve& curve, double hz) {
  if (hz <= curve.hz.front()) return curve.db.front();
  if (hz >= curve.hz.back()) return curve.db.back();
  // The two returns above leave hz strictly inside the curve, so upper is at least 1 and below the
  // size.
  const auto upper = static_cast<size_t>(std::upper_bound(curve.hz.begin(), curve.hz.end(), hz) - curve.hz.begin());
  const size_t lower = upper - 1;
  // With points at 100 Hz, 60 dB and 10000 Hz, 80 dB, 1000 Hz gives t = 0.5 and so 70 dB.
  const double t = std::log(hz / curve.hz[lower]) / std::log(curve.hz[upper] / curve.hz[lower]);
  return curve.db[lower] + t * (curve.db[upper] - curve.db[lower]);
}

std::vector<double> LogGrid(double low, double high, int32_t perOctave) {
  std::vector<double> grid;
  // The small subtraction keeps rounding from adding a step when the range is a whole number of
  // them. 100 to 1000 Hz at 3 an octave is 9.97, so 10 steps, and the last point, 1008 Hz, is
  // clamped to 1000.
  const auto steps = static_cast<int32_t>(std::ceil(std::log2(high / low) * perOctave - 1e-9));
  for (int32_t i = 0; i <= steps; ++i) grid.push_back(std::min(high, low * std::exp2(static_cast<double>(i) / perOctave)));
  return grid;
}

std::vector<double> Smooth(const Curve& curve, const std::vector<double>& grid, int32_t fraction) {
  std::vector<double> out;
  out.reserve(grid.size());
  // Half the band on each side, as a ratio: fraction 3 gives 1.122, so 1000 Hz averages the points
  // from 891 to 1122 Hz.
  const double half = fraction > 0 ? std::exp2(0.5 / fraction) : 1.0;
  for (double f : grid) {
    double power = 0;
    int32_t count = 0;
    if (fraction > 0) {
      const auto begin = std::lower_bound(curve.hz.begin(), curve.hz.end(), f / half);
      for (auto it = begin; it != curve.hz.end() && *it <= f * half; ++it) {
        // Averaging powers lets the louder points weigh more: 80 and 90 dB give 87.4, not 85.
        power += std::pow(10.0, curve.db[static_cast<size_t>(it - curve.hz.begin())] / 10);
        ++count;
      }
    }
    out.push_back(count > 0 ? 10 * std::log10(power / count) : Interpolate(curve, f));
  }
  return out;
}

bool IsSmoothing(int32_t fraction) { return fraction == 0 || fraction == 3 || fraction == 6 || fraction == 12; }

double Target::At(double hz) const {
  switch (kind) {
    case Kind::Flat:
      return 0;
    case Kind::Tilt:
      // The tilt passes through 0 dB at 1 kHz: a slope of -1 gives -2 dB at 4 kHz and +1 dB at 500
      // Hz.
      return tiltDbPerOctave * std::log2(hz / 1000.0);
    case Kind::File:
      return Interpolate(file, hz);
  }
  return 0;
}

bool ParseTarget(const std::string& text, Target& target, std::string& error) {
  if (text == "flat") {
    target = Target{};
    return true;
  }
  if (text.rfind("tilt=", 0) == 0) {
    double slope = 0;
    if (!Number(text.substr(5), slope) || !std::isfinite(slope) || std::abs(slope) > 6) {
      error = "a tilt is tilt=DB_PER_OCTAVE, -6 to 6, not \"" + text + "\"";
      return false;
    }
    target = Target{Target::Kind::Tilt, slope, {}};
    return true;
  }
  // Any other text is taken as a path. The curve is read into a local, so a failed read leaves the
  // caller's target alone.
  Target file{Target::Kind::File, 0, {}};
  if (!ReadCurve(text, file.file, error)) return false;
  target = std::move(file);
  return true;
}

}  // namespace zq::fit
