// Wall time of a fit of all six equalisers to flat over 200 Hz to 10 kHz (1/6 octave),
// every candidate rendered through the library: the figure docs/tuning.md gives. The
// speaker is made up: thin bass, a presence peak, a dip and a falling top. Run it on two
// cores with `taskset -c 0,1 build/default/bin/fit_speed`.
#include <cmath>
#include <cstdio>

#include "equaliser_fit.h"

int main() {
  using namespace zq;
  fit::Curve speaker{fit::LogGrid(20, 20000, 48), {}};
  for (double f : speaker.hz) {
    speaker.db.push_back(80 - 8 / (1 + (f / 400) * (f / 400)) + 6 * std::exp(-std::pow(std::log2(f / 2500) / 0.3, 2)) -
                         4 * std::exp(-std::pow(std::log2(f / 6000) / 0.4, 2)) - 3 * std::max(0.0, std::log2(f / 8000)));
  }
  render::Preset start;
  std::string error;
  render::ParsePreset(render::kDefaultPresetText, start, error);
  render::ZelkavHost host;
  if (!host.error().empty()) {
    std::fprintf(stderr, "%s\n", host.error().c_str());
    return 1;
  }
  fit::FitReport report;
  if (!fit::FitEqualisers(host, speaker, fit::Target{}, start, fit::FitOptions{}, report, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // The time covers both searches: the speaker's and the chain's own floor.
  std::printf("fit of six equalisers: %.2f s, %lld renders (%.2f ms of wall time each, two at a time), residual %.2f dB RMS (from %.2f), worst "
              "%+.2f dB; chain floor %.2f dB RMS\n",
              report.seconds, static_cast<long long>(report.renders), 1000 * report.seconds / report.renders,
              report.result.rmsDb, report.start.rmsDb, report.result.worstDb, report.chainFloor.rmsDb);
  return 0;
}
