#include "levels_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include "safe_output.h"

namespace zq::render {
namespace {

std::string Db(double db) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", std::isfinite(db) ? std::max(db, kLevelFloorDb) : kLevelFloorDb);
  return text;
}

}  // namespace

void LevelsFile::Pending::Put(int64_t block, const std::vector<ChannelLevel>& levels) {
  if (blocks.empty()) first = block;
  while (first + static_cast<int64_t>(blocks.size()) < block) blocks.emplace_back();  // a block never reported
  blocks.push_back(levels);
}

const std::vector<ChannelLevel>* LevelsFile::Pending::Find(int64_t block) const {
  if (block < first || block >= first + static_cast<int64_t>(blocks.size())) return nullptr;
  return &blocks[static_cast<size_t>(block - first)];
}

void LevelsFile::Pending::DropBefore(int64_t block) {
  while (!blocks.empty() && first < block) {
    blocks.pop_front();
    ++first;
  }
  if (blocks.empty()) first = block;
}

bool LevelsFile::Open(const std::string& path, const std::vector<int32_t>& inputColumns, int32_t outputChannels,
                      std::string& error) {
  out_.open(path, std::ios::binary | std::ios::trunc);
  if (!out_) {
    error = "cannot write the levels file " + path;
    return false;
  }
  path_ = path;
  inputColumns_ = inputColumns;
  outputChannels_ = outputChannels;
  out_ << "start_s";
  for (size_t i = 1; i <= inputColumns.size(); ++i) out_ << ",in" << i << "_peak_db,in" << i << "_rms_db";
  for (int32_t j = 1; j <= outputChannels; ++j) out_ << ",out" << j << "_peak_db,out" << j << "_rms_db";
  out_ << ",clipped\n";
  return true;
}

BlockLevelsReport LevelsFile::InputReport() {
  return [this](int64_t block, const std::vector<ChannelLevel>& levels) {
    input_.Put(block, levels);
    WriteReady(false);
  };
}

BlockLevelsReport LevelsFile::ChainReport() {
  return [this](int64_t block, const std::vector<ChannelLevel>& levels) {
    chain_.Put(block, levels);
    WriteReady(false);
  };
}

BlockLevelsReport LevelsFile::OutputReport() {
  return [this](int64_t block, const std::vector<ChannelLevel>& levels) {
    output_.Put(block, levels);
    WriteReady(false);
  };
}

// Row k waits for the output's block k and for the input's and the chain's, which come
// first (the conversions delay the output); at the end, what the input or the chain
// never reached is silence.
void LevelsFile::WriteReady(bool final) {
  if (!out_.is_open()) return;
  for (const std::vector<ChannelLevel>* out; (out = output_.Find(nextRow_)) != nullptr; ++nextRow_) {
    const std::vector<ChannelLevel>* in = input_.Find(nextRow_);
    const std::vector<ChannelLevel>* chain = chain_.Find(nextRow_);
    if (!final && (!in || !chain)) return;
    char start[32];
    std::snprintf(start, sizeof start, "%.3f", static_cast<double>(nextRow_) / kLevelBlocksPerSecond);
    std::string row = start;
    for (const int32_t at : inputColumns_) {
      const auto c = static_cast<size_t>(at);
      const bool measured = in && c < in->size();
      row += ',';
      row += Db(measured ? (*in)[c].peakDb : -INFINITY);
      row += ',';
      row += Db(measured ? (*in)[c].rmsDb : -INFINITY);
    }
    int64_t clipped = 0;
    for (int32_t j = 0; j < outputChannels_; ++j) {
      const auto c = static_cast<size_t>(j);
      const bool measured = c < out->size();
      row += ',';
      row += Db(measured ? (*out)[c].peakDb : -INFINITY);
      row += ',';
      row += Db(measured ? (*out)[c].rmsDb : -INFINITY);
      const int64_t inFile = measured ? (*out)[c].clipped : 0;
      const int64_t inChain = chain && c < chain->size() ? (*chain)[c].clipped : 0;
      clipped += std::max(inFile, inChain);
    }
    out_ << row << "," << clipped << "\n";
    input_.DropBefore(nextRow_ + 1);
    chain_.DropBefore(nextRow_ + 1);
    output_.DropBefore(nextRow_ + 1);
  }
}

bool LevelsFile::Close(std::string& error) {
  if (!out_.is_open()) return true;
  errno = 0;
  WriteReady(true);
  out_.close();
  if (!out_) {
    error = "writing the levels file " + path_ + " failed: " + SystemReason(errno);
    return false;
  }
  return true;
}

}  // namespace zq::render
