#pragma once
// Impulse responses of the effect measured through the library's exports: an impulse
// rendered through ZQDSPAPI_Process with the chain set up so that one filter, one FIR
// path or the whole chain from one input channel is what reaches an output. What is
// measured is the fixed-point chain with its quantised coefficients. Each response is
// rendered with a positive and with a negative impulse, and half their difference is
// kept: the biquads truncate their output, and the few words below 0 that a single
// response settles on cancel, being the same for either sign on nearly every path
// (where they are not, tools/plot names the curve as not settled).
#include <cstdint>
#include <string>
#include <vector>

#include "preset.h"
#include "zelkav_host.h"

namespace zq::render {

struct Response {
  std::string name;           // e.g. "eq3", "fir1_path", "6ch_SL_to_R"
  std::vector<double> values;  // output / input, per sample at 48 kHz
};

// The impulse's amplitude (of full scale): far below the limiter's threshold and
// 18 dB above the 24-bit noise floor's reach into the plots.
constexpr double kImpulseAmplitude = 0.125;

// The length the plots measure (1.37 s): a peaking cut at 40 Hz with Q 0.5 and -24 dB,
// whose slowest pole holds most of its low-frequency response, has died away by then
// to within 0.01 dB at 20 Hz; 16384 samples left it 0.5 dB off there.
constexpr int32_t kPlotResponseLength = 65536;

// Measures, with `preset` for the chain and the equaliser designs:
//   eq1 .. eq6            each design alone (in the direct path, every other filter flat)
//   highpass80_upmix      the fixed 80 Hz high-pass of the stereo upmix
//   lowpass80_bass        the fixed 80 Hz low-pass of the bass path
//   fir0_path .. fir5_path  FIR table k and the fixed shelf after it (every virtual
//                         path passes that shelf, so it cannot be taken apart by routing)
//   stereo_X_to_Y, 6ch_X_to_Y  the whole chain from input channel X of a stereo or a
//                         six-channel file to output Y
// False with `error` set when a render fails.
bool MeasureResponses(ZelkavHost& host, const Preset& preset, int32_t length, std::vector<Response>& responses,
                      std::string& error);

}  // namespace zq::render
