#pragma once
// What a render mode needs before the library is loaded, and undoes when the render
// ends: sim mode's processor vendor, offload mode's driver topology, board mode's board
// file and working folder (the library writes its register address file into the
// working folder, which is then a folder of the renderer's own), and for the DSP modes a
// registry of the renderer's own that sends parameters without gathering them first.
#include <optional>
#include <string>

#include "private_temp.h"
#include "render_options.h"

namespace zq::render {

class ModeSetup {
 public:
  ModeSetup() = default;
  ~ModeSetup();  // the board's address-file stand-in and the private folder removed
  ModeSetup(const ModeSetup&) = delete;
  ModeSetup& operator=(const ModeSetup&) = delete;

  // Board mode makes the paths of `options` absolute before it leaves the caller's
  // folder. Notes for the user go to standard error. False with `error` set.
  bool Prepare(RenderOptions& options, const char* programPath, std::string& error);

 private:
  bool board_ = false;
  // The DSP modes' registry file and board mode's default board memory live in a
  // private folder of this render (private_temp.h), removed when it ends; board mode's
  // working folder is another, kept for the address file. Never a name known beforehand.
  std::optional<PrivateTempDir> scratch_, boardFolder_;
};

}  // namespace zq::render
