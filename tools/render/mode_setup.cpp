#include "mode_setup.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "board_mode.h"
#include "module_mode.h"
#include "offload_mode.h"

namespace zq::render {

namespace fs = std::filesystem;

ModeSetup::~ModeSetup() {
  // A render that fails leaves no stand-in in the address file's place.
  if (board_) DropAddressFileStandIn();
}

bool ModeSetup::Prepare(RenderOptions& options, const char* programPath, std::string& error) {
  if (options.mode == RenderMode::Simulation) {
    ForceIntelProcessor();
    std::fprintf(stderr, "zelkav-render: sim mode: the processor is reported as GenuineIntel so that the board link "
                         "picks the iSST module\n");
  }
  if (options.mode == RenderMode::Offload && !PrepareOffload(options.platform, programPath, error)) return false;
  if (options.mode != RenderMode::Host) {
    scratch_.emplace("zelkav-render");
    if (scratch_->path().empty()) {
      error = scratch_->error();
      return false;
    }
    if (!std::getenv("ZQ_REGISTRY_FILE")) ShortenParameterBatching(scratch_->File("registry.reg"));
  }
  if (options.mode == RenderMode::Board) {
    boardFolder_.emplace("zelkav-render-board");
    if (boardFolder_->path().empty()) {
      error = boardFolder_->error();
      return false;
    }
    const std::string boardFile = PrepareBoardFile(scratch_->File("board.bin"));
    std::fprintf(stderr, "zelkav-render: board mode: the emulated board's memory is %s\n", boardFile.c_str());
    // The library writes its register address file into the working folder: that is a
    // private folder of this render's own, not the caller's, kept for that file.
    boardFolder_->Keep();
    const fs::path folder = boardFolder_->path();
    std::error_code failed;
    for (std::string* path : {&options.outputPath, &options.libraryPath, &options.levelsPath, &options.summaryJsonPath}) {
      std::error_code ignored;
      if (!path->empty()) *path = fs::absolute(*path, ignored).string();
    }
    fs::current_path(folder, failed);
    if (failed) {
      error = "cannot enter the board mode's folder " + folder.string() + ": " + failed.message();
      return false;
    }
    HoldBackAddressFile();
    board_ = true;
    std::fprintf(stderr, "zelkav-render: board mode: the register address file goes to %s when the render ends\n",
                 folder.c_str());
  }
  return true;
}

}  // namespace zq::render
