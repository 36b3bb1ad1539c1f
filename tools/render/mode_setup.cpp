#include "mode_setup.h"

#include <cstdio>
#include <filesystem>

#include "board_mode.h"
#include "module_mode.h"
#include "offload_mode.h"

namespace zq::render {

namespace fs = std::filesystem;

ModeSetup::~ModeSetup() {
  // A render that fails leaves no stand-in in the address file's place.
  if (board_) DropAddressFileStandIn();
  std::error_code ignored;
  if (!ownRegistry_.empty()) fs::remove(ownRegistry_, ignored);
}

bool ModeSetup::Prepare(RenderOptions& options, const char* programPath, std::string& error) {
  if (options.mode == RenderMode::Simulation) {
    ForceIntelProcessor();
    std::fprintf(stderr, "zelkav-render: sim mode: the processor is reported as GenuineIntel so that the board link "
                         "picks the iSST module\n");
  }
  if (options.mode == RenderMode::Offload && !PrepareOffload(options.platform, programPath, error)) return false;
  if (options.mode == RenderMode::Board) {
    const std::string boardFile = PrepareBoardFile();
    std::fprintf(stderr, "zelkav-render: board mode: the emulated board's memory is %s\n", boardFile.c_str());
    std::error_code failed;
    const fs::path folder = fs::temp_directory_path(failed) / "zelkav-render-board";
    fs::create_directories(folder, failed);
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
  if (options.mode != RenderMode::Host) ownRegistry_ = ShortenParameterBatching();
  return true;
}

}  // namespace zq::render
