#pragma once
// Frequency responses as measurement programs export them, and the smoothing and
// targets the fit works with.
//   text export: '*' comment lines, then "frequency SPL phase" per line
//   FRD: "frequency dB phase" per line ('*', '#' or ';' comment lines)
//   CSV: a header line naming the columns (a frequency column: freq, frequency or hz;
//        a level column: spl, db, mag, magnitude, level or gain), then numbers
// Numbers may be separated by spaces, tabs, commas or semicolons (with semicolons a comma
// is the decimal comma: "1000;80,25"); the phase is read past. Frequencies must rise
// from line to line.
#include <cstdint>
#include <string>
#include <vector>

namespace zq::fit {

struct Curve {
  std::vector<double> hz, db;  // hz rising
};

// False with `error` as "line N: what is wrong" (or what the whole text lacks).
bool ParseCurve(const std::string& text, Curve& curve, std::string& error);
// The same for a file; `error` then starts with the path.
bool ReadCurve(const std::string& path, Curve& curve, std::string& error);

// dB at `hz`, linear in log frequency between points, the end points' values beyond.
double Interpolate(const Curve& curve, double hz);

// Frequencies from `low` to `high` Hz, `perOctave` a octave, both ends included.
std::vector<double> LogGrid(double low, double high, int32_t perOctave);

// The curve at each grid frequency, smoothed over 1/`fraction` octave around it (the
// mean power of the points inside the band; where no point falls inside, the curve
// interpolated). `fraction` 0: interpolated only.
std::vector<double> Smooth(const Curve& curve, const std::vector<double>& grid, int32_t fraction);

// The smoothings a user may pick.
bool IsSmoothing(int32_t fraction);  // 0 (none), 3, 6 or 12

struct Target {
  enum class Kind { Flat, Tilt, File } kind = Kind::Flat;
  double tiltDbPerOctave = 0;  // Tilt: the level falls (negative) or rises from 1 kHz on
  Curve file;
  double At(double hz) const;
};

// "flat", "tilt=DB_PER_OCTAVE" (-6 to 6) or a file in the formats above. False with `error`.
bool ParseTarget(const std::string& text, Target& target, std::string& error);

}  // namespace zq::fit
