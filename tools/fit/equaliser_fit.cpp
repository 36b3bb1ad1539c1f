#include "equaliser_fit.h"

#include <nlopt.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <cmath>

#include "chain_response.h"

namespace zq::fit {
namespace {

constexpr float kPeaking = 1, kLowShelf = 4, kHighShelf = 5, kFlat = 99;
constexpr float kFittedTypes[] = {kPeaking, kLowShelf, kHighShelf};
constexpr int32_t kGridPerOctave = 48;
// The preset's ranges for a design (docs/presets.md); the boost is the user's limit.
constexpr double kMinHz = 10, kMaxHz = 23000, kMinQ = 0.05, kMaxQ = 10, kMinGainDb = -24, kMaxGainDb = 12;

struct Evaluator {
  render::ZelkavHost& host;
  ChainResponse chain;
  const Curve& measurement;
  const Target& target;
  const FitOptions& options;
  std::vector<double> grid, targetDb;
  std::string error;

  Evaluator(render::ZelkavHost& h, const Curve& m, const Target& t, const FitOptions& o)
      : host(h), chain(h, o.input), measurement(m), target(t), options(o) {
    grid = LogGrid(o.lowHz, o.highHz, kGridPerOctave);
    for (double f : grid) targetDb.push_back(t.At(f));
  }

  // The prediction on the grid, smoothed: measurement plus chain at each bin.
  bool Predict(const render::Preset& preset, std::vector<double>& prediction) {
    Spectrum spectrum;
    if (!chain.Measure(preset, spectrum, error)) return false;
    Curve sum;
    const double reach = options.smoothing > 0 ? std::exp2(0.5 / options.smoothing) : 1.0;
    const double from = options.lowHz / reach / 1.1, to = options.highHz * reach * 1.1;
    for (size_t k = 1; k < spectrum.db.size(); ++k) {
      const double hz = static_cast<double>(k) * spectrum.binHz;
      if (hz < from || hz > to) continue;
      sum.hz.push_back(hz);
      sum.db.push_back(spectrum.db[k] + Interpolate(measurement, hz));
    }
    prediction = Smooth(sum, grid, options.smoothing);
    return true;
  }

  Residual Judge(const std::vector<double>& prediction, const std::vector<double>& goal) const {
    Residual r;
    for (size_t i = 0; i < grid.size(); ++i) r.offsetDb += prediction[i] - goal[i];
    r.offsetDb /= static_cast<double>(grid.size());
    double sum = 0;
    for (size_t i = 0; i < grid.size(); ++i) {
      const double d = prediction[i] - goal[i] - r.offsetDb;
      sum += d * d;
      if (std::abs(d) > std::abs(r.worstDb)) {
        r.worstDb = d;
        r.worstHz = grid[i];
      }
    }
    r.rmsDb = std::sqrt(sum / static_cast<double>(grid.size()));
    return r;
  }

  // Mean square of the residual; a failed render counts as hopeless.
  double Cost(const render::Preset& preset) {
    std::vector<double> prediction;
    if (!Predict(preset, prediction)) return 1e9;
    const double rms = Judge(prediction, targetDb).rmsDb;
    return rms * rms;
  }
};

// A band's search variables: log2 of the frequency, log2 of Q, the gain in dB.
struct Search {
  Evaluator* evaluator;
  render::Preset preset;
  std::vector<size_t> bands;  // the bands the variables set, three each
  int64_t evaluations = 0;
};

void SetBands(Search& s, const double* x) {
  for (size_t i = 0; i < s.bands.size(); ++i) {
    render::EqualiserBand& band = (*s.preset.equaliser)[s.bands[i]];
    band.frequencyHz = static_cast<float>(std::exp2(x[3 * i]));
    band.q = static_cast<float>(std::exp2(x[3 * i + 1]));
    band.gainDb = static_cast<float>(x[3 * i + 2]);
  }
}

double Objective(unsigned n, const double* x, double*, void* data) {
  auto& s = *static_cast<Search*>(data);
  (void)n;
  SetBands(s, x);
  ++s.evaluations;
  return s.evaluator->Cost(s.preset);
}

// Minimises over the bands' variables from `x`, within the bounds; returns the cost.
double Minimise(Search& s, std::vector<double>& x, int32_t evaluations, double frequencyLow, double frequencyHigh,
                double maxBoost) {
  const auto n = static_cast<unsigned>(x.size());
  std::vector<double> low(n), high(n), step(n);
  for (unsigned i = 0; i < n; i += 3) {
    low[i] = std::log2(frequencyLow), high[i] = std::log2(frequencyHigh), step[i] = 0.5;
    low[i + 1] = std::log2(kMinQ), high[i + 1] = std::log2(kMaxQ), step[i + 1] = 0.5;
    low[i + 2] = kMinGainDb, high[i + 2] = maxBoost, step[i + 2] = 2;
  }
  for (unsigned i = 0; i < n; ++i) x[i] = std::clamp(x[i], low[i], high[i]);
  nlopt_opt opt = nlopt_create(NLOPT_LN_BOBYQA, n);
  nlopt_set_lower_bounds(opt, low.data());
  nlopt_set_upper_bounds(opt, high.data());
  nlopt_set_initial_step(opt, step.data());
  nlopt_set_min_objective(opt, &Objective, &s);
  nlopt_set_maxeval(opt, evaluations);
  nlopt_set_xtol_abs1(opt, 1e-3);
  double cost = 0;
  if (nlopt_optimize(opt, x.data(), &cost) < 0) cost = Objective(n, x.data(), nullptr, &s);
  nlopt_destroy(opt);
  SetBands(s, x.data());
  return cost;
}

// The search: the unlocked bands start flat and are placed one by one where the
// residual is worst, each with the type that serves best, then all are refined together.
// False with the evaluator's error when a render fails.
bool PlaceAndRefine(Evaluator& evaluator, const render::Preset& start, const FitOptions& options, render::Preset& fitted) {
  render::Preset current = start;
  const double frequencyLow = std::max(kMinHz, options.lowHz / 2), frequencyHigh = std::min(kMaxHz, options.highHz * 2);
  std::vector<size_t> free;
  for (size_t b = 0; b < 6; ++b) {
    if (!options.locked[b]) {
      free.push_back(b);
      (*current.equaliser)[b] = {kFlat, 0, 0, 0};
    }
  }
  double best = evaluator.Cost(current);
  std::vector<size_t> placed;
  for (size_t b : free) {
    std::vector<double> prediction;
    if (!evaluator.Predict(current, prediction)) return false;
    const Residual r = evaluator.Judge(prediction, evaluator.targetDb);
    const double worstHz = std::clamp(r.worstHz, frequencyLow, frequencyHigh);
    render::Preset bestPreset = current;
    for (float type : kFittedTypes) {
      Search s{&evaluator, current, {b}, 0};
      (*s.preset.equaliser)[b].type = type;
      std::vector<double> x = {std::log2(worstHz), type == kPeaking ? 1.0 : -0.5, -r.worstDb};
      const double cost = Minimise(s, x, options.evaluationsPerStep, frequencyLow, frequencyHigh, options.maxBoostDb);
      if (cost < best) {
        best = cost;
        bestPreset = s.preset;
      }
    }
    current = bestPreset;
    if ((*current.equaliser)[b].type != kFlat) placed.push_back(b);
  }
  if (!placed.empty() && options.jointEvaluations > 0) {
    Search s{&evaluator, current, placed, 0};
    std::vector<double> x;
    for (size_t b : placed) {
      const render::EqualiserBand& band = (*current.equaliser)[b];
      x.insert(x.end(), {std::log2(band.frequencyHz), std::log2(band.q), band.gainDb});
    }
    if (Minimise(s, x, options.jointEvaluations, frequencyLow, frequencyHigh, options.maxBoostDb) <= best) {
      current = s.preset;
    }
  }
  fitted = current;
  return evaluator.error.empty();
}

}  // namespace

std::string CheckFitOptions(const FitOptions& o) {
  if (!(o.lowHz >= 20 && o.highHz <= 20000 && o.highHz >= 2 * o.lowHz)) {
    return "the band must lie within 20 Hz to 20000 Hz and span an octave or more";
  }
  if (!IsSmoothing(o.smoothing)) return "the smoothing is 3, 6 or 12 (1/N octave) or 0 for none";
  if (!(o.maxBoostDb >= 0 && o.maxBoostDb <= kMaxGainDb)) return "the boost limit is 0 to 12 dB";
  return "";
}

bool FitEqualisers(render::ZelkavHost& host, const Curve& measurement, const Target& target,
                   const render::Preset& start, const FitOptions& options, FitReport& report, std::string& error) {
  if (error = CheckFitOptions(options); !error.empty()) return false;
  // Beyond its points a curve would only repeat its end values: the band must lie within
  // what was measured (and what the target file gives), not be fitted to made-up levels.
  const auto covers = [&](const Curve& curve, const char* what) {
    if (curve.hz.front() <= options.lowHz * 1.0001 && curve.hz.back() >= options.highHz * 0.9999) return true;
    char text[200];
    std::snprintf(text, sizeof text, "the %s covers %g to %g Hz; the band %g to %g Hz must lie within it", what,
                  curve.hz.front(), curve.hz.back(), options.lowHz, options.highHz);
    error = text;
    return false;
  };
  if (!covers(measurement, "measurement")) return false;
  if (target.kind == Target::Kind::File && !covers(target.file, "target file")) return false;
  if (!start.equaliser) {
    error = "the start preset names no equaliser designs";
    return false;
  }
  const auto began = std::chrono::steady_clock::now();
  Evaluator evaluator(host, measurement, target, options);
  report = FitReport{};
  report.grid = evaluator.grid;
  report.target = evaluator.targetDb;
  report.measurement = Smooth(measurement, evaluator.grid, options.smoothing);

  // The chain's own share: every equaliser flat, against flat; then the same search on a
  // flat speaker, whose residual is what no equaliser of the preset (with these locks,
  // band and limit) removes from the chain itself.
  // It runs on a second thread with a library handle of its own, beside the speaker's
  // search: the two share nothing but the library, whose graphs are independent.
  const Curve flatSpeaker{{1, 48000}, {0, 0}};
  const Target flatTarget;
  render::ZelkavHost floorHost(options.libraryPath);
  if (!floorHost.error().empty()) return error = floorHost.error(), false;
  Evaluator chainAlone(floorHost, flatSpeaker, flatTarget, options);
  bool floorDone = false;
  std::thread floorSearch([&] {
    render::Preset flat = start;
    for (render::EqualiserBand& band : *flat.equaliser) band = {kFlat, 0, 0, 0};
    std::vector<double> prediction;
    if (!chainAlone.Predict(flat, prediction)) return;
    report.chainFlat = chainAlone.Judge(prediction, chainAlone.targetDb);
    render::Preset floor;
    if (!PlaceAndRefine(chainAlone, start, options, floor) || !chainAlone.Predict(floor, prediction)) return;
    report.chainFloor = chainAlone.Judge(prediction, chainAlone.targetDb);
    floorDone = true;
  });
  struct Joiner {
    std::thread& thread;
    ~Joiner() {
      if (thread.joinable()) thread.join();
    }
  } joiner{floorSearch};

  if (!evaluator.Predict(start, report.predictionStart)) return error = evaluator.error, false;
  report.start = evaluator.Judge(report.predictionStart, evaluator.targetDb);
  render::Preset fitted;
  if (!PlaceAndRefine(evaluator, start, options, fitted)) return error = evaluator.error, false;
  for (const render::EqualiserBand& band : *fitted.equaliser) {
    if (const std::string problem = render::CheckBand(band); !problem.empty()) {
      error = "the fit left a band the chain cannot run: " + problem;
      return false;
    }
  }
  if (!evaluator.Predict(fitted, report.predictionFitted)) return error = evaluator.error, false;
  report.result = evaluator.Judge(report.predictionFitted, evaluator.targetDb);
  floorSearch.join();
  floorSearch = std::thread();  // joined: the joiner has nothing left to wait for
  if (!floorDone) return error = chainAlone.error, false;
  report.fitted = fitted;
  report.renders = evaluator.chain.renders() + chainAlone.chain.renders();
  report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  return true;
}

}  // namespace zq::fit
