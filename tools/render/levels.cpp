#include "levels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zq::render {
namespace {

constexpr double kFullScale = 8388608.0;  // 2^23: the 24-bit sample range

double Db(double ratio) { return ratio > 0 ? 20.0 * std::log10(ratio) : -INFINITY; }

std::string ChannelName(size_t channel, size_t count) {
  if (count == 2) return channel == 0 ? "L" : "R";
  return std::to_string(channel + 1);
}

}  // namespace

LevelMeter::LevelMeter(int32_t channels)
    : channels_(static_cast<size_t>(channels)), peak_(channels_, 0.0), energy_(channels_, 0.0), clipped_(channels_, 0) {}

void LevelMeter::Take(size_t c, double value, bool railed) {
  peak_[c] = std::max(peak_[c], std::abs(value));
  energy_[c] += value * value;
  if (railed) ++clipped_[c];
}

void LevelMeter::Add(const int32_t* interleaved, int64_t frames) {
  const size_t count = static_cast<size_t>(frames) * channels_;
  for (size_t i = 0; i < count; ++i) {
    const int32_t v = interleaved[i] >> 8;
    // The rails of the 24-bit word: where the graph's saturation or the converter's clip lands.
    Take(i % channels_, v, v >= 8388607 || v <= -8388608);
  }
  frames_ += frames;
}

void LevelMeter::AddShorts(const short* interleaved, int64_t frames) {
  const size_t count = static_cast<size_t>(frames) * channels_;
  for (size_t i = 0; i < count; ++i) {
    // On the 24-bit scale the levels are read in; the rails are the 16-bit word's.
    Take(i % channels_, interleaved[i] * 256.0, interleaved[i] >= 32767 || interleaved[i] <= -32768);
  }
  frames_ += frames;
}

void LevelMeter::AddFloats(const double* interleaved, int64_t frames) {
  const size_t count = static_cast<size_t>(frames) * channels_;
  for (size_t i = 0; i < count; ++i) {
    const double x = interleaved[i];
    if (std::isfinite(x)) Take(i % channels_, x * kFullScale, std::abs(x) >= 1.0);
  }
  frames_ += frames;
}

std::vector<ChannelLevel> LevelMeter::Levels() const {
  std::vector<ChannelLevel> levels(channels_);
  for (size_t c = 0; c < channels_; ++c) {
    levels[c].peakDb = Db(peak_[c] / kFullScale);
    levels[c].rmsDb = frames_ > 0 ? Db(std::sqrt(energy_[c] / static_cast<double>(frames_)) / kFullScale) : -INFINITY;
    levels[c].clipped = clipped_[c];
  }
  return levels;
}

std::vector<ChannelLevel> MeasureLevels(const Audio& audio) {
  LevelMeter meter(audio.channels);
  meter.Add(audio.samples.data(), audio.frames());
  return meter.Levels();
}

std::string FormatPerChannel(const std::vector<ChannelLevel>& levels, double ChannelLevel::*field) {
  std::string text;
  for (size_t c = 0; c < levels.size(); ++c) {
    char value[32];
    const double v = levels[c].*field;
    if (std::isinf(v)) {
      std::snprintf(value, sizeof value, "-inf");
    } else {
      std::snprintf(value, sizeof value, "%.2f", v);
    }
    text += (c ? ", " : "") + ChannelName(c, levels.size()) + " " + value;
  }
  return text + " dBFS";
}

std::string FormatClipped(const std::vector<ChannelLevel>& levels) {
  std::string text;
  for (size_t c = 0; c < levels.size(); ++c) {
    text += (c ? ", " : "") + ChannelName(c, levels.size()) + " " + std::to_string(levels[c].clipped);
  }
  return text + " samples at full scale";
}

}  // namespace zq::render
