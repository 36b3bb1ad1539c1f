#pragma once
// Sample-rate conversion of whole files for the renderer, with libsoxr: the effect
// runs at 48 kHz only, so other rates are converted on the way in and out.
#include <cstdint>
#include <string>

#include "wav_io.h"

namespace zq::render {

// Rates the renderer converts from and to.
constexpr int32_t kMinSampleRate = 8000, kMaxSampleRate = 384000;

// `input` converted to `rate` (every channel, same duration); a copy when the rates are
// equal. The result keeps the library's sample format (low 8 bits zero). False with
// `error` set for a rate out of range or a converter failure.
bool Resample(const Audio& input, int32_t rate, Audio& output, std::string& error);

// The converter's name and quality, for the summary.
std::string ResamplerName();

}  // namespace zq::render
