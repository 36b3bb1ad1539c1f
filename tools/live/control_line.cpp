/*
 * Turns one typed line into a ControlCommand and reads whole preset files. ParseControlLine
 * settles quit, listen and load itself and passes any other key to the automation parser as a
 * one-line automation at time 0, whose calls become the command. It changes no engine state:
 * LiveEngine::Apply sends the calls and stores the command's preset, so a line should be applied
 * before the next is parsed against the presets.
 */
#include "control_line.h"

#include <fstream>
#include <sstream>

#include "automation.h"
#include "live_block.h"
#include "trimmed.h"

namespace zq::live {
namespace {

// The automation parser numbers its single line "line 1"; a control line has no number.
std::string WithoutLineNumber(const std::string& error) {
  const std::string prefix = "line 1: ";
  return error.rfind(prefix, 0) == 0 ? error.substr(prefix.size()) : error;
}

bool IsPresetKey(const std::string& key) {
  // The preset's keys have letters; codes are numbers.
  return !key.empty() && (key[0] < '0' || key[0] > '9') && key[0] != '-';
}

}  // namespace

bool ReadPresetFile(const std::string& path, render::Preset& preset, std::string& error) {
  // The caller's preset is overwritten from here on, so after a failure it holds no usable result.
  preset = render::Preset{};
  if (!render::ParsePreset(render::kDefaultPresetText, preset, error)) return false;
  if (path.empty()) return true;
  std::ifstream file(path);
  if (!file) {
    error = "cannot read the preset " + path;
    return false;
  }
  std::stringstream text;
  text << file.rdbuf();
  if (!render::ParsePreset(render::WithoutByteOrderMark(text.str()), preset, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

bool ParseControlLine(const std::string& raw, const render::Preset (&current)[2], ControlCommand& command,
                      std::string& error) {
  command = {};
  // The cut at '#' comes before anything else, so it also applies inside a value or a path.
  const std::string line = render::Trimmed(raw.substr(0, raw.find('#')));
  if (line.empty()) return true;
  if (line == "quit") {
    command.kind = ControlCommand::Kind::Quit;
    return true;
  }
  // Only the first '=' splits the line; later ones stay in the value.
  const auto equals = line.find('=');
  if (equals == std::string::npos) {
    error = "expected KEY = VALUE (or quit), found \"" + line + "\"";
    return false;
  }
  std::string key = render::Trimmed(line.substr(0, equals));
  const std::string value = render::Trimmed(line.substr(equals + 1));
  // Only the key is lowered, since a load line's value is a path and may depend on case.
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (key == "listen") {
    if (value != "a" && value != "b" && value != "A" && value != "B") {
      error = "listen takes a or b, not \"" + value + "\"";
      return false;
    }
    command.kind = ControlCommand::Kind::Listen;
    command.graph = (value == "b" || value == "B") ? 1 : 0;
    return true;
  }
  // "b.KEY" selects graph 1 and leaves KEY; without a prefix the graph stays 0 from the reset
  // above.
  if (key.rfind("a.", 0) == 0 || key.rfind("b.", 0) == 0) {
    command.graph = key[0] == 'b' ? 1 : 0;
    key = key.substr(2);
  }
  if (key.empty() || value.empty()) {
    error = "expected KEY = VALUE, found \"" + line + "\"";
    return false;
  }
  if (key == "load") {
    // The kind is set only after the read succeeds, so a failed load leaves it at Nothing.
    if (!ReadPresetFile(value, command.preset, error)) return false;
    command.kind = ControlCommand::Kind::LoadPreset;
    return true;
  }
  const render::Preset& base = current[command.graph];
  render::Automation automation;
  // A line "b.KEY = 3" arrives here as "0 KEY 3", with graph B's preset as the base.
  if (!render::ParseAutomation("0 " + key + " " + value, kBlockFrames, kSampleRate, automation, error, &base)) {
    error = WithoutLineNumber(error);
    return false;
  }
  // Apply replaces the graph's whole stored preset with this one, so it starts as a full copy; a
  // numeric code leaves it equal to the base.
  command.preset = base;
  // A preset key also changes the preset later eqN lines build on.
  if (IsPresetKey(key) && !render::ParsePreset(key + " = " + value, command.preset, error)) {
    error = WithoutLineNumber(error);
    return false;
  }
  command.calls = automation.CallsAt(0);
  command.kind = ControlCommand::Kind::Calls;
  return true;
}

}  // namespace zq::live
