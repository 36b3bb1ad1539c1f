#pragma once
// The fit: the preset's unlocked equalisers (type among peaking and the two shelves,
// frequency, Q, gain) chosen so that the prediction, the measurement plus the chain's
// response with the candidate preset, follows the target over a band. Every candidate
// is judged by rendering it through the library (ChainResponse), so the residual is
// that of the DSP's arithmetic and rounded coefficient words. NLopt's BOBYQA (bounded,
// derivative-free) does the continuous search; the types are chosen band by band. The
// chain floor (the same search on a flat speaker) runs on a second thread.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "chain_response.h"
#include "measurement.h"
#include "preset.h"
#include "zelkav_host.h"

namespace zq::fit {

struct FitOptions {
  double lowHz = 200, highHz = 10000;  // the band the residual is taken over
  ChainInput input = ChainInput::Left;  // the chain's path the measurement is played through
  int32_t smoothing = 6;               // 1/N octave: 3, 6 or 12 (0: none)
  double maxBoostDb = 6;               // no band boosts more (the preset allows 12)
  std::array<bool, 6> locked{};        // bands kept as the start preset has them
  int32_t evaluationsPerStep = 40;     // candidates per band and type
  int32_t jointEvaluations = 300;      // candidates of the last, joint step
  std::string libraryPath;             // the library the chain floor's thread loads ("" beside the program)
};

// The prediction's deviation from the target over the band, after the level offset
// (the target is matched to the prediction's mean level there).
struct Residual {
  double rmsDb = 0, worstDb = 0, worstHz = 0, offsetDb = 0;
};

struct FitReport {
  render::Preset fitted;
  Residual start, result;    // with the start preset, with the fitted one
  Residual chainFlat;   // the chain alone (a flat speaker) with every equaliser flat, against flat
  Residual chainFloor;  // the chain alone fitted to flat with the same bands: about the least they reach
  std::vector<double> grid;  // the band's frequencies (48 a octave)
  std::vector<double> measurement, target, predictionStart, predictionFitted;  // smoothed, dB
  int64_t renders = 0;
  double seconds = 0;
};

// Checks the options: a band within 20 Hz to 20 kHz and an octave wide or more, a
// smoothing of 0, 3, 6 or 12, a boost limit from 0 to 12 dB. Empty when they are valid.
std::string CheckFitOptions(const FitOptions& options);

bool FitEqualisers(render::ZelkavHost& host, const Curve& measurement, const Target& target,
                   const render::Preset& start, const FitOptions& options, FitReport& report, std::string& error);

}  // namespace zq::fit
