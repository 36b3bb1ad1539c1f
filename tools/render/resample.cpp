#include "resample.h"

#include <soxr.h>

#include <cmath>
#include <algorithm>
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

StreamResampler::StreamResampler(int32_t channels, int32_t fromRate, int32_t toRate)
    : channels_(channels), fromRate_(fromRate), toRate_(toRate) {
  if (fromRate == toRate) return;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_INT32_I, SOXR_INT32_I);
  const soxr_quality_spec_t quality = Quality();
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_error_t failed = nullptr;
  soxr_ = soxr_create(fromRate, toRate, static_cast<unsigned>(channels), &failed, &io, &quality, &runtime);
  if (failed) soxr_ = nullptr;
}

StreamResampler::~StreamResampler() {
  if (soxr_) soxr_delete(static_cast<soxr_t>(soxr_));
}

bool StreamResampler::Process(const int32_t* in, size_t frames, bool last, std::vector<int32_t>& out,
                              std::string& error) {
  const auto channels = static_cast<size_t>(channels_);
  framesIn_ += static_cast<int64_t>(frames);
  if (fromRate_ == toRate_) {
    out.insert(out.end(), in, in + frames * channels);
    return true;
  }
  if (!soxr_) {
    error = "the converter could not be created";
    return false;
  }
  // The whole duration, rounded as the one-shot conversion rounds it.
  const auto total = static_cast<int64_t>(std::llround(static_cast<double>(framesIn_) * toRate_ / fromRate_));
  const size_t room = static_cast<size_t>(static_cast<double>(frames) * toRate_ / fromRate_) + 1024;
  scratch_.resize(room * channels);
  size_t consumed = 0;
  for (;;) {
    size_t used = 0, produced = 0;
    const bool flushing = last && consumed == frames;
    const soxr_error_t failed =
        soxr_process(static_cast<soxr_t>(soxr_), flushing ? nullptr : in + consumed * channels,
                     flushing ? 0 : frames - consumed, &used, scratch_.data(), room, &produced);
    if (failed) {
      error = std::string("resampling failed: ") + failed;
      return false;
    }
    consumed += used;
    // Never past the duration; the end is cut to it.
    const auto keep = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(produced), std::max<int64_t>(0, total - framesOut_)));
    for (size_t i = 0; i < keep * channels; ++i) out.push_back(To24Bits(scratch_[i]));
    framesOut_ += static_cast<int64_t>(keep);
    if (flushing && produced == 0) break;
    if (!last && consumed == frames && produced < room) break;
  }
  if (last) {
    // A frame short of the duration (rounding) stays silent, as in the one-shot conversion.
    for (; framesOut_ < total; ++framesOut_) out.insert(out.end(), channels, 0);
  }
  return true;
}

std::string ResamplerName() { return std::string(soxr_version()) + " (very high quality)"; }

}  // namespace zq::render
