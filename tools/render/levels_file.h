#pragma once
// The levels over time that `--levels FILE` writes as the render streams: a CSV file
// with one row per 50 ms of the output's timeline,
//   start_s, in1_peak_db, in1_rms_db, ..., out1_peak_db, out1_rms_db, ..., clipped
// levels in dBFS with two decimals, floored at -120.00, the start in seconds with three.
// The input's columns are the file's own channels, wherever its channel mask placed
// them; their levels come from the same stretch of time at the input's own rate; the
// clipped count is the output's samples at full scale in the block (in the file or in
// the chain before the conversion back, whichever counts more, channel by channel, as
// the summary counts them). What is held does not grow with the file: a row is written
// as soon as the output's block and the input's and the chain's under it are measured.
#include <cstdint>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "levels.h"

namespace zq::render {

constexpr int32_t kLevelBlocksPerSecond = 20;  // 50 ms rows
constexpr double kLevelFloorDb = -120.0;

class LevelsFile {
 public:
  // False with `error` when `path` cannot be written.
  // `inputColumns`: for each of the file's channels, its place in the measured stream.
  bool Open(const std::string& path, const std::vector<int32_t>& inputColumns, int32_t outputChannels,
            std::string& error);
  // Wire these to the meters' ReportBlocks (the input's, the chain's at 48 kHz, the
  // output's as the file holds it).
  BlockLevelsReport InputReport();
  BlockLevelsReport ChainReport();
  BlockLevelsReport OutputReport();
  // After the meters' FinishBlocks: writes the rows left; false with `error` when the
  // file could not be written whole.
  bool Close(std::string& error);

 private:
  struct Pending {
    int64_t first = 0;  // the block index of the deque's front
    std::deque<std::vector<ChannelLevel>> blocks;
    void Put(int64_t block, const std::vector<ChannelLevel>& levels);
    const std::vector<ChannelLevel>* Find(int64_t block) const;
    void DropBefore(int64_t block);
  };
  void WriteReady(bool final);

  std::ofstream out_;
  std::string path_;
  std::vector<int32_t> inputColumns_;
  int32_t outputChannels_ = 0;
  Pending input_, chain_, output_;
  int64_t nextRow_ = 0;
};

}  // namespace zq::render
