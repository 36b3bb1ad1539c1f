#pragma once
// Per-channel levels of a rendered or read file, for the summary: the engineer reads
// true dBFS (full scale is the largest 24-bit sample) and is told when samples hit it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "wav_io.h"

namespace zq::render {

struct ChannelLevel {
  double peakDb = 0;  // dBFS; -inf for silence
  double rmsDb = 0;  // dBFS of a full-scale square wave (a full-scale sine reads -3.01)
  int64_t clipped = 0;  // samples at either end of the 24-bit range
  // The channel's speaker when the file's channel mask names it ("C", "LFE"); empty:
  // named by its place (L and R of two channels, else its number).
  std::string speaker{};
};

// The levels of one stretch of time on a grid of equal blocks: its index from 0 and
// each channel's levels over it.
using BlockLevelsReport = std::function<void(int64_t block, const std::vector<ChannelLevel>& levels)>;

// Levels gathered block by block.
class LevelMeter {
 public:
  explicit LevelMeter(int32_t channels);
  // Also reports the levels of each `blocksPerSecond`-th of a second of the samples
  // added from now on, at `sampleRate` frames per second, as soon as its last frame is
  // added. The grid is one of time, not of frames: at 22050 Hz a 50 ms block holds
  // 1102 or 1103 frames, so that block k always starts at k / blocksPerSecond seconds.
  void ReportBlocks(int32_t sampleRate, int32_t blocksPerSecond, BlockLevelsReport report);
  // Reports the last block when it holds any frames (after the last Add).
  void FinishBlocks();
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
  // After each frame: closes the block that frame ended.
  void EndFrame();

  struct Tally {
    explicit Tally(size_t channels) : peak(channels, 0.0), energy(channels, 0.0), clipped(channels, 0) {}
    std::vector<ChannelLevel> Levels() const;
    int64_t frames = 0;
    std::vector<double> peak;  // magnitudes on the 24-bit scale
    std::vector<double> energy;
    std::vector<int64_t> clipped;
  };

  size_t channels_;
  Tally total_;
  // The block grid, when reported: the tally of the block under way, its index, and the
  // frame count (since ReportBlocks) at which it ends.
  BlockLevelsReport report_;
  Tally block_;
  int64_t blockIndex_ = 0, blockEnd_ = 0, gridFrames_ = 0;
  int32_t gridRate_ = 0, blocksPerSecond_ = 0;
};

std::vector<ChannelLevel> MeasureLevels(const Audio& audio);

// "L -1.20, R -1.35" for two channels, "1 -3.00, 2 ..." beyond, with `field` picked from
// each channel's level.
std::string FormatPerChannel(const std::vector<ChannelLevel>& levels, double ChannelLevel::*field);
std::string FormatClipped(const std::vector<ChannelLevel>& levels);

}  // namespace zq::render
