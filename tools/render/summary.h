#pragma once
// What a render tells its user: a record filled as the render ends, printed as the
// summary's lines (FormatSummaryText) or written as JSON for the tuning console
// (SummaryJson), so that both say the same and either can be checked without running
// the program.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "levels.h"
#include "loudness.h"
#include "module_mode.h"
#include "offload_mode.h"
#include "sound_stream.h"

namespace zq::render {

struct RenderSummary {
  struct Stream {
    int32_t channels = 0;
    int32_t rate = 0;
    std::vector<ChannelLevel> levels;  // the output's with the clipping of the chain's 48 kHz counted
    Loudness loudness;
  };
  std::string inputPath;  // empty: the built-in demo
  Stream input, output;
  std::string outputPath, format;  // format: "16", "24", "32" or "float"
  Container container = Container::Wav;
  bool replacing = false;  // an existing output was replaced
  std::string layoutNote;  // the file's channel mask moved its channels
  std::string resamplerName;  // set when either rate is not the effect's
  int64_t inputFrames = 0;
  double tailMs = 0;
  // Float samples beyond full scale clipped on reading, with the file's own levels.
  int64_t clippedOnRead = 0;
  std::vector<ChannelLevel> fileLevels;
  std::vector<int32_t> unheardChannels;  // input channels from 1
  std::string unheardReason;
  int64_t lateAutomationChanges = 0;
  int64_t framesRendered = 0;  // at 48000 Hz
  int32_t latencySamples = 0;  // at 48000 Hz
  double wallSeconds = 0;
  RenderMode mode = RenderMode::Host;
  std::string platformName;  // offload mode's
  int64_t parameterCalls = 0, automationCalls = 0;
  int64_t parameterBytesSent = -1;  // -1: the library does not tell
  std::optional<ModuleCounters> module;
  std::optional<OffloadStatistics> offload;

  int64_t Clipped() const;  // output samples at full scale, all channels
};

std::string FormatSummaryText(const RenderSummary& summary);
// Levels in dBFS floored at -120 (JSON has no -inf), an integrated loudness of null when
// the gate leaves nothing.
nlohmann::json SummaryJson(const RenderSummary& summary);

}  // namespace zq::render
