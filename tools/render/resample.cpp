#include "resample.h"

#include <soxr.h>

#include <cmath>
#include <cstdint>

namespace zq::render {
namespace {

// Very high quality (28-bit, linear phase, 95 % pass band): its error stays well below
// the chain's 24-bit words. One thread, so that the same input gives the same bytes.
soxr_quality_spec_t Quality() { return soxr_quality_spec(SOXR_VHQ, 0); }

// Rounded to the library's 24-bit words (the low 8 bits zero), saturating at the top.
int32_t To24Bits(int32_t s) {
  const int64_t r = ((static_cast<int64_t>(s) + 128) >> 8) << 8;
  return static_cast<int32_t>(r > INT32_MAX ? INT32_MAX & ~0xff : r);
}

}  // namespace

bool Resample(const Audio& input, int32_t rate, Audio& output, std::string& error) {
  for (int32_t r : {input.sampleRate, rate}) {
    if (r < kMinSampleRate || r > kMaxSampleRate) {
      error = "sample rate " + std::to_string(r) + " Hz is outside " + std::to_string(kMinSampleRate) + " .. " +
              std::to_string(kMaxSampleRate) + " Hz";
      return false;
    }
  }
  if (input.sampleRate == rate) {
    output = input;
    return true;
  }
  const int64_t frames = input.frames();
  const auto outFrames = static_cast<int64_t>(std::llround(static_cast<double>(frames) * rate / input.sampleRate));
  Audio converted{input.channels, rate, std::vector<int32_t>(static_cast<size_t>(outFrames * input.channels))};
  const soxr_io_spec_t io = soxr_io_spec(SOXR_INT32_I, SOXR_INT32_I);
  const soxr_quality_spec_t quality = Quality();
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  size_t produced = 0;
  const soxr_error_t failed = soxr_oneshot(input.sampleRate, rate, static_cast<unsigned>(input.channels),
                                           input.samples.data(), static_cast<size_t>(frames), nullptr,
                                           converted.samples.data(), static_cast<size_t>(outFrames), &produced, &io,
                                           &quality, &runtime);
  if (failed) {
    error = std::string("resampling failed: ") + failed;
    return false;
  }
  // soxr fills the requested length but for a rounding frame at the end; that stays silent.
  for (int32_t& s : converted.samples) s = To24Bits(s);
  output = std::move(converted);
  return true;
}

std::string ResamplerName() { return std::string(soxr_version()) + " (very high quality)"; }

}  // namespace zq::render
