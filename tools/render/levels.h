#pragma once
// Per-channel levels of a rendered or read file, for the summary: the engineer reads
// true dBFS (full scale is the largest 24-bit sample) and is told when samples hit it.
#include <cstdint>
#include <string>
#include <vector>

#include "wav_io.h"

namespace zq::render {

struct ChannelLevel {
  double peakDb = 0;  // dBFS; -inf for silence
  double rmsDb = 0;  // dBFS of a full-scale square wave (a full-scale sine reads -3.01)
  int64_t clipped = 0;  // samples at either end of the 24-bit range
};

// Levels gathered block by block.
class LevelMeter {
 public:
  explicit LevelMeter(int32_t channels);
  void Add(const int32_t* interleaved, int64_t frames);
  // 16-bit samples as a 16-bit file holds them: full scale is the 16-bit range.
  void AddShorts(const short* interleaved, int64_t frames);
  // Float samples as a float file holds them (full scale 1.0), before any clipping:
  // they may go beyond full scale. Samples that are not finite are left out.
  void AddFloats(const double* interleaved, int64_t frames);
  std::vector<ChannelLevel> Levels() const;

 private:
  // One sample of channel c on the 24-bit scale; `railed` when it sits at full scale.
  void Take(size_t c, double value, bool railed);

  size_t channels_;
  int64_t frames_ = 0;
  std::vector<double> peak_;  // magnitudes on the 24-bit scale
  std::vector<double> energy_;
  std::vector<int64_t> clipped_;
};

std::vector<ChannelLevel> MeasureLevels(const Audio& audio);

// "L -1.20, R -1.35" for two channels, "1 -3.00, 2 ..." beyond, with `field` picked from
// each channel's level.
std::string FormatPerChannel(const std::vector<ChannelLevel>& levels, double ChannelLevel::*field);
std::string FormatClipped(const std::vector<ChannelLevel>& levels);

}  // namespace zq::render
