#pragma once
// The chain's response at the left output to the left input alone (a speaker measured on
// its own channel; the chain is symmetric, so the right pair is the same) or to a centred
// signal (the same impulse on both inputs: a mono signal on both speakers), measured
// through the library's exports as the response plots measure theirs:
// an impulse rendered with the preset, after the limiter's gain settled, with a positive
// and a negative impulse and half their difference kept. What is measured is the
// fixed-point chain with its rounded coefficient words: what the DSP will play.
#include <cstdint>
#include <string>
#include <vector>

#include "preset.h"
#include "zelkav_host.h"

namespace zq::fit {

// 8192 samples (171 ms) at 48 kHz: bins of 5.9 Hz, four or more in a 1/6-octave band
// from 200 Hz up; what a design still rings beyond that lies far below the band's levels.
constexpr int32_t kFitResponseLength = 8192;

// Magnitude in dB at the bins k x 48000 / length, k = 0 .. length / 2.
struct Spectrum {
  double binHz = 0;
  std::vector<double> db;
};

enum class ChainInput { Left, Centre };

class ChainResponse {
 public:
  ChainResponse(render::ZelkavHost& host, ChainInput input, int32_t length = kFitResponseLength);
  ~ChainResponse();
  ChainResponse(const ChainResponse&) = delete;
  ChainResponse& operator=(const ChainResponse&) = delete;

  // The response with `preset` (its limiter made transparent: the fit wants the chain's
  // small-signal response). False with `error` when a render fails.
  bool Measure(const render::Preset& preset, Spectrum& spectrum, std::string& error);
  int64_t renders() const { return renders_; }

 private:
  render::ZelkavHost& host_;
  ChainInput input_;
  int32_t length_;
  void* plan_ = nullptr;  // the FFT of `length_` real samples
  double* time_ = nullptr;
  void* frequency_ = nullptr;
  int64_t renders_ = 0;
};

}  // namespace zq::fit
