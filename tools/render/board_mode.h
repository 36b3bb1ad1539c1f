#pragma once
// The renderer's `board` mode: the graph is created with Hardware on the Realtek
// platform ("RTKUSB"), so the preset reaches the emulated evaluation board
// (emulators/rtkusb) as register writes into its DSP module, and the audio is run
// through that module by the board's audio path.
#include <cstdint>
#include <string>

#include "zelkav_host.h"

namespace zq::render {

// The board memory file: ZQ_RTKUSB_BOARD_FILE, or a file in the temporary folder
// (the variable is then set). Call before the library is loaded.
std::string PrepareBoardFile();

class BoardAudio {
 public:
  // The board's library, found beside the program as the graph found it.
  BoardAudio();
  ~BoardAudio();
  BoardAudio(const BoardAudio&) = delete;
  BoardAudio& operator=(const BoardAudio&) = delete;

  // Empty when the board's audio path and module can be reached.
  const std::string& error() const { return error_; }

  // Waits (up to 5 s) until the parameterization thread has written to the board
  // every value the graph queued so far.
  void WaitSettled(ZelkavHost& host, void* graph);

  // Bytes of the markers WaitSettled queued: the graph counts them as parameter bytes,
  // though no preset or automation value sent them.
  uint32_t markerBytes() const { return 4 * markers_; }

  // Runs a stereo block through the board's module in place; false when the board
  // runs no software.
  bool Process(int32_t* left, int32_t* right, int32_t frames);

 private:
  void* library_ = nullptr;
  int32_t (*processStereo_)(const int32_t* input, int32_t* output, uint32_t frames) = nullptr;
  uint32_t (*fieldWrites_)(uint32_t paramId) = nullptr;
  uint32_t markers_ = 0;
  int32_t interleaved_[2 * 512] = {};
  std::string error_;
};

}  // namespace zq::render
