#include "loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>

#include "channel_layout.h"

namespace zq::render {
namespace {

// The standard's place of each speaker of the renderer's layouts. The rear pair of a 4-,
// 5-, 6- or 7-channel file is the surround pair at 110 degrees; in the 8-channel layout
// the side pair takes 90 and the rear pair 135 degrees.
int PlaceOf(unsigned bit, int channels) {
  switch (bit) {
    case 0x1: return EBUR128_LEFT;
    case 0x2: return EBUR128_RIGHT;
    case 0x4: return EBUR128_CENTER;
    case 0x10: return channels == 8 ? EBUR128_Mp135 : EBUR128_LEFT_SURROUND;
    case 0x20: return channels == 8 ? EBUR128_Mm135 : EBUR128_RIGHT_SURROUND;
    case 0x100: return EBUR128_Mp180;
    case 0x200: return EBUR128_Mp090;
    case 0x400: return EBUR128_Mm090;
    default: return EBUR128_UNUSED;  // the LFE is not part of the loudness
  }
}

}  // namespace

struct LoudnessMeter::State {
  ebur128_state* meter;
};

LoudnessMeter::LoudnessMeter(int32_t channels, int32_t sampleRate)
    : channels_(channels), maxQueuedFrames_(sampleRate) {
  ebur128_state* meter = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(sampleRate),
                                      EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
  if (!meter) return;
  state_ = new State{meter};
  if (channels > 1) {  // one channel counts once, as the library's default
    unsigned mask = MaskOfCount(channels);
    for (int c = 0; mask != 0; ++c) {
      const unsigned bit = mask & (~mask + 1);  // the lowest speaker left: channels go in mask order
      ebur128_set_channel(state_->meter, static_cast<unsigned>(c), PlaceOf(bit, channels));
      mask &= mask - 1;
    }
  }
  worker_ = std::thread([this] { Measure(); });
}

LoudnessMeter::~LoudnessMeter() {
  if (worker_.joinable()) {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
  }
  if (state_) ebur128_destroy(&state_->meter);
  delete state_;
}

void LoudnessMeter::Hand(Chunk chunk, int64_t frames) {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [&] { return queuedFrames_ < maxQueuedFrames_; });
  queue_.push_back(std::move(chunk));
  queuedFrames_ += frames;
  changed_.notify_all();
}

void LoudnessMeter::Add(const int32_t* interleaved, int64_t frames) {
  if (!state_ || frames <= 0) return;
  Chunk chunk;
  chunk.words.assign(interleaved, interleaved + frames * channels_);
  Hand(std::move(chunk), frames);
}

void LoudnessMeter::AddShorts(const short* interleaved, int64_t frames) {
  if (!state_ || frames <= 0) return;
  Chunk chunk;
  chunk.shorts.assign(interleaved, interleaved + frames * channels_);
  Hand(std::move(chunk), frames);
}

void LoudnessMeter::Measure() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    changed_.wait(hold, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and all was measured
    Chunk chunk = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    hold.unlock();
    const auto channels = static_cast<size_t>(channels_);
    if (!chunk.words.empty()) ebur128_add_frames_int(state_->meter, chunk.words.data(), chunk.words.size() / channels);
    if (!chunk.shorts.empty()) {
      ebur128_add_frames_short(state_->meter, chunk.shorts.data(), chunk.shorts.size() / channels);
    }
    hold.lock();
    busy_ = false;
    queuedFrames_ -= static_cast<int64_t>((chunk.words.size() + chunk.shorts.size()) / channels);
    changed_.notify_all();
  }
}

Loudness LoudnessMeter::Result() {
  Loudness result;
  result.truePeakDbtp = -INFINITY;
  if (!state_) return result;
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [&] { return queue_.empty() && !busy_; });
  double lufs = 0;
  // Below the absolute gate the library answers -HUGE_VAL: no loudness to give.
  if (ebur128_loudness_global(state_->meter, &lufs) == EBUR128_SUCCESS && std::isfinite(lufs)) result.integratedLufs = lufs;
  double peak = 0;
  for (int32_t c = 0; c < channels_; ++c) {
    double p = 0;
    if (ebur128_true_peak(state_->meter, static_cast<unsigned>(c), &p) == EBUR128_SUCCESS) peak = std::max(peak, p);
  }
  if (peak > 0) result.truePeakDbtp = 20.0 * std::log10(peak);
  return result;
}

}  // namespace zq::render
