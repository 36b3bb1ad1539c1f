#include "response_set.h"

#include "render_job.h"

namespace zq::render {
namespace {

// Spatial gains g0..g10 (docs/architecture.md): direct path, bass, FIR inputs and outputs.
using Gains = std::array<float, 11>;
constexpr Gains kDirectOnly = {1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1};
constexpr Gains kBassOnly = {0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1};
constexpr Gains kVirtualOnly = {0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1};

constexpr EqualiserBand kFlat = {99, 0, 0, 0};
constexpr EqualiserBand kSilent = {2, 0, 1, 0};  // a low-pass at 0 Hz has all-zero coefficients

// A chain with unity gains, a limiter that never acts (ratio 1) and flat equalisers.
Preset Bench(const Gains& gains) {
  Preset p;
  p.inputGainDb = 0.0f;  // unity through the graph
  p.spatialGains = gains;
  p.limiter = {0, 1, 0};
  p.equaliser = std::array<EqualiserBand, 6>{kFlat, kFlat, kFlat, kFlat, kFlat, kFlat};
  return p;
}

struct Probe {
  std::string name;
  Preset preset;
  std::vector<double> impulse;  // per input channel, times kImpulseAmplitude
  int32_t output;               // 0 left, 1 right
  double divisor;               // the impulse's path gain that is not the response's
};

constexpr int32_t kSettleFrames = 4800;  // 100 ms

const char* const kSixChannelNames[] = {"FL", "FR", "C", "LFE", "SL", "SR"};

std::vector<Probe> Probes(const Preset& preset) {
  std::vector<Probe> probes;
  const std::vector<double> frontLeft6 = {1, 0, 0, 0, 0, 0};
  for (int k = 0; k < 6; ++k) {
    // Design k in the final slot (eq6), which only the direct path feeds here: the
    // coefficient words of a design do not depend on the slot it is converted into.
    Preset p = Bench(kDirectOnly);
    (*p.equaliser)[5] = (*preset.equaliser)[k];
    probes.push_back({"eq" + std::to_string(k + 1), p, frontLeft6, 0, 1});
  }
  Preset upmix = Bench(kDirectOnly);
  (*upmix.equaliser)[1] = kSilent;  // no centre and no surround from the upmix
  (*upmix.equaliser)[2] = kSilent;
  probes.push_back({"highpass80_upmix", upmix, {1, 0}, 0, 1});
  probes.push_back({"lowpass80_bass", Bench(kBassOnly), frontLeft6, 0, 1});
  const Preset virt = Bench(kVirtualOnly);
  probes.push_back({"fir0_path", virt, {1, 1, 0, 0, 0, 0}, 0, 2});
  probes.push_back({"fir1_path", virt, {1, -1, 0, 0, 0, 0}, 0, 2});
  probes.push_back({"fir2_path", virt, {0, 0, 1, 0, 0, 0}, 0, 1});
  probes.push_back({"fir3_path", virt, {0, 0, 1, 0, 0, 0}, 1, 1});
  probes.push_back({"fir4_path", virt, {0, 0, 0, 0, 1, 1}, 0, 2});
  probes.push_back({"fir5_path", virt, {0, 0, 0, 0, 1, -1}, 0, 2});
  for (int c = 0; c < 2; ++c) {
    for (int out = 0; out < 2; ++out) {
      std::vector<double> impulse(2, 0.0);
      impulse[c] = 1;
      probes.push_back({std::string("stereo_") + "LR"[c] + "_to_" + "LR"[out], preset, impulse, out, 1});
    }
  }
  for (int c = 0; c < 6; ++c) {
    for (int out = 0; out < 2; ++out) {
      std::vector<double> impulse(6, 0.0);
      impulse[c] = 1;
      probes.push_back({std::string("6ch_") + kSixChannelNames[c] + "_to_" + "LR"[out], preset, impulse, out, 1});
    }
  }
  return probes;
}

// One render of `probe` with its impulse times `sign`: the output channel, from the
// impulse's frame on, `length` words. Each render sets the library up afresh, so no
// filter state carries over from an earlier one.
bool RenderImpulse(ZelkavHost& host, const Probe& probe, double sign, int32_t length, std::vector<int32_t>& words,
                   std::string& error) {
  const auto channels = static_cast<int32_t>(probe.impulse.size());
  // The limiter's gain rises from 0 after it is set up; the impulse waits until it settled.
  const size_t start = static_cast<size_t>(kSettleFrames) * static_cast<size_t>(channels);
  std::vector<float> samples(start + static_cast<size_t>(channels) * static_cast<size_t>(length), 0.0f);
  for (int32_t c = 0; c < channels; ++c) {
    samples[start + static_cast<size_t>(c)] =
        static_cast<float>(sign * probe.impulse[static_cast<size_t>(c)] * kImpulseAmplitude);
  }
  RenderResult result;
  if (!Render(host, probe.preset, AudioFromFloats(samples, channels, 48000), result, error)) return false;
  words.clear();
  for (int32_t i = 0; i < length; ++i) {
    const auto frame = static_cast<size_t>(kSettleFrames + i);
    words.push_back(result.output.samples[2 * frame + static_cast<size_t>(probe.output)]);
  }
  return true;
}

}  // namespace

bool MeasureResponses(ZelkavHost& host, const Preset& preset, int32_t length, std::vector<Response>& responses,
                      std::string& error) {
  responses.clear();
  // The input word is the amplitude as a 24-bit value; divide by exactly that. The
  // negative impulse's word is its exact negative (the conversion rounds symmetrically).
  const double input = AudioFromFloats({static_cast<float>(kImpulseAmplitude)}, 1, 48000).samples[0];
  std::vector<int32_t> up, down;
  for (const Probe& probe : Probes(preset)) {
    // The biquads truncate their output, so a response rendered once settles on a few
    // words below 0 rather than on 0, which the spectrum reads as low-frequency
    // response. That offset is the same for a positive and a negative impulse (on
    // nearly every path), and half their difference leaves it out.
    if (!RenderImpulse(host, probe, 1.0, length, up, error) || !RenderImpulse(host, probe, -1.0, length, down, error)) {
      return false;
    }
    Response r{probe.name, {}};
    for (int32_t i = 0; i < length; ++i) {
      const auto k = static_cast<size_t>(i);
      r.values.push_back((static_cast<double>(up[k]) - static_cast<double>(down[k])) / (2 * input * probe.divisor));
    }
    responses.push_back(std::move(r));
  }
  return true;
}

}  // namespace zq::render
