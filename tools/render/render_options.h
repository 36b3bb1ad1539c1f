#pragma once
// zelkav-render's command line: the options, their checks and the usage text, declared
// once through CLI11. A refusal names the option, the value given and what is valid.
#include <cstdint>
#include <string>

#include "module_mode.h"
#include "offload_mode.h"
#include "sound_stream.h"

namespace zq::render {

struct RenderOptions {
  std::string inputPath;  // empty: the built-in demo
  std::string outputPath = "out.wav";
  std::string presetPath, automationPath, libraryPath, levelsPath, summaryJsonPath;
  std::string format = "24";  // "16", "24", "32" or "float"
  Container container = Container::Wav;  // what the output's name says
  int32_t outputRate = 0;  // 0: the input's
  double demoSeconds = 6.0;
  double tailMs = 0.0;
  bool printPreset = false;
  bool printPresetKeys = false;
  bool force = false;  // replace write-protected outputs too
  RenderMode mode = RenderMode::Host;
  OffloadPlatform platform = OffloadPlatform::Machine;
};

enum class ParseOutcome { Render, Help, Refused };

// Fills `options` from the command line; Refused with `error` set.
ParseOutcome ParseRenderOptions(int argc, const char* const* argv, RenderOptions& options, std::string& error);

// The text of --help.
extern const char kRenderUsage[];

}  // namespace zq::render
