#pragma once
// The live engine's control lines, one change a line, as the console or a person types
// them:
//   [a.|b.]KEY = VALUE    a preset key (or a parameter code) in the units of the preset
//                         and automation formats, sent to graph A (the default) or B
//   [a.|b.]load = PATH    a whole preset file sent to that graph
//   listen = a|b          which graph's output is emitted (both keep running)
//   quit
// Blank lines and '#' comments are ignored.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "preset.h"

namespace zq::live {

struct ControlCommand {
  enum class Kind { Nothing, Calls, LoadPreset, Listen, Quit } kind = Kind::Nothing;
  int32_t graph = 0;  // 0: A, 1: B
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> calls;  // Calls: (code, payload) for component 0
  render::Preset preset;  // Calls: the graph's preset with the change; LoadPreset: the file's
};

// The default preset with the file at `path` laid over it (the default alone when `path`
// is empty), as --preset and a load line both read one. False with `error` naming the
// file and, for a bad line, its number and reason.
bool ReadPresetFile(const std::string& path, render::Preset& preset, std::string& error);

// Parses `line` against `current`, the presets of A and B as the engine last applied
// them (an eqN line sends all six designs, built on that graph's). False with `error`
// saying what is wrong and the valid form; nothing changes then.
bool ParseControlLine(const std::string& line, const render::Preset (&current)[2], ControlCommand& command,
                      std::string& error);

}  // namespace zq::live
