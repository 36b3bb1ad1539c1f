#include "levels.h"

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

std::vector<ChannelLevel> MeasureLevels(const Audio& audio) {
  const auto channels = static_cast<size_t>(audio.channels);
  std::vector<ChannelLevel> levels(channels);
  std::vector<int32_t> peak(channels, 0);
  std::vector<double> energy(channels, 0.0);
  for (size_t i = 0; i < audio.samples.size(); ++i) {
    const size_t c = i % channels;
    const int32_t v = audio.samples[i] >> 8;
    const int32_t magnitude = v < 0 ? -v : v;
    if (magnitude > peak[c]) peak[c] = magnitude;
    energy[c] += static_cast<double>(v) * v;
    // The rails of the 24-bit word: where the graph's saturation or the converter's clip lands.
    if (v >= 8388607 || v <= -8388608) ++levels[c].clipped;
  }
  const auto frames = static_cast<double>(audio.frames());
  for (size_t c = 0; c < channels; ++c) {
    levels[c].peakDb = Db(peak[c] / kFullScale);
    levels[c].rmsDb = frames > 0 ? Db(std::sqrt(energy[c] / frames) / kFullScale) : -INFINITY;
  }
  return levels;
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
