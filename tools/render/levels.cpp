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
    : channels_(static_cast<size_t>(channels)), total_(channels_), block_(channels_) {}

void LevelMeter::ReportBlocks(int32_t sampleRate, int32_t blocksPerSecond, BlockLevelsReport report) {
  report_ = std::move(report);
  block_ = Tally(channels_);
  gridRate_ = sampleRate;
  blocksPerSecond_ = blocksPerSecond;
  blockIndex_ = 0;
  gridFrames_ = 0;
  blockEnd_ = (sampleRate + blocksPerSecond - 1) / blocksPerSecond;  // the first frame at or after 1 / blocksPerSecond s
}

void LevelMeter::FinishBlocks() {
  if (report_ && block_.frames > 0) report_(blockIndex_, block_.Levels());
  block_ = Tally(channels_);
}

void LevelMeter::Take(size_t c, double value, bool railed) {
  const double magnitude = std::abs(value), energy = value * value;
  total_.peak[c] = std::max(total_.peak[c], magnitude);
  total_.energy[c] += energy;
  if (railed) ++total_.clipped[c];
  if (!report_) return;
  block_.peak[c] = std::max(block_.peak[c], magnitude);
  block_.energy[c] += energy;
  if (railed) ++block_.clipped[c];
}

void LevelMeter::EndFrame() {
  ++total_.frames;
  if (!report_) return;
  ++block_.frames;
  if (++gridFrames_ < blockEnd_) return;
  report_(blockIndex_, block_.Levels());
  block_ = Tally(channels_);
  ++blockIndex_;
  // Block k + 1 starts at the first frame at or after (k + 1) / blocksPerSecond seconds.
  const int64_t next = blockIndex_ + 1;
  blockEnd_ = (next * gridRate_ + blocksPerSecond_ - 1) / blocksPerSecond_;
}

void LevelMeter::Add(const int32_t* interleaved, int64_t frames) {
  const size_t count = static_cast<size_t>(frames) * channels_;
  for (size_t i = 0; i < count; ++i) {
    const int32_t v = interleaved[i] >> 8;
    // The rails of the 24-bit word: where the graph's saturation or the converter's clip lands.
    Take(i % channels_, v, v >= 8388607 || v <= -8388608);
    if (i % channels_ == channels_ - 1) EndFrame();
  }
}

void LevelMeter::AddShorts(const short* interleaved, int64_t frames) {
  const size_t count = static_cast<size_t>(frames) * channels_;
  for (size_t i = 0; i < count; ++i) {
    // On the 24-bit scale the levels are read in; the rails are the 16-bit word's.
    Take(i % channels_, interleaved[i] * 256.0, interleaved[i] >= 32767 || interleaved[i] <= -32768);
    if (i % channels_ == channels_ - 1) EndFrame();
  }
}

void LevelMeter::AddFloats(const double* interleaved, int64_t frames) {
  const size_t count = static_cast<size_t>(frames) * channels_;
  for (size_t i = 0; i < count; ++i) {
    const double x = interleaved[i];
    if (std::isfinite(x)) Take(i % channels_, x * kFullScale, std::abs(x) >= 1.0);
    if (i % channels_ == channels_ - 1) EndFrame();
  }
}

std::vector<ChannelLevel> LevelMeter::Tally::Levels() const {
  std::vector<ChannelLevel> levels(peak.size());
  for (size_t c = 0; c < levels.size(); ++c) {
    levels[c].peakDb = Db(peak[c] / kFullScale);
    levels[c].rmsDb = frames > 0 ? Db(std::sqrt(energy[c] / static_cast<double>(frames)) / kFullScale) : -INFINITY;
    levels[c].clipped = clipped[c];
  }
  return levels;
}

std::vector<ChannelLevel> LevelMeter::Levels() const { return total_.Levels(); }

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
      // Full scale's largest positive word lies a millionth of a dB below 0: it reads
      // 0.00, as the negative end does, not -0.00.
      std::snprintf(value, sizeof value, "%.2f", v > -0.005 && v < 0 ? 0.0 : v);
    }
    if (c) text += ", ";
    text += levels[c].speaker.empty() ? ChannelName(c, levels.size()) : levels[c].speaker;
    text += " ";
    text += value;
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
