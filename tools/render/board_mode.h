#pragma once
// The renderer's `board` mode: the graph is created with Hardware on the Realtek
// platform ("RTKUSB"), so the preset reaches the emulated evaluation board
// (emulators/rtkusb) as register writes into its DSP module, and the audio is run
// through that module by the board's audio path.
#include <cstdint>
#include <string>

#include "zelkav_host.h"

namespace zq::render {

// The board memory file: ZQ_RTKUSB_BOARD_FILE, or `file` (a name in the render's
// private folder; the variable is then set). Call before the library is loaded.
std::string PrepareBoardFile(const std::string& file);

// The library rewrites its register address file in the working folder after every
// pass of its parameterization thread that changed a register: the whole file, about
// 940 lines each flushed on its own, some 2.5 ms, before the thread takes the next
// writes. With automation that is once per block. So while a render runs a folder of
// the file's name stands in the working folder: the library cannot create the file
// and skips it at once. BoardAudio::WriteAddressFile has it written once, at the end.
// Best effort: when the stand-in cannot be made (another render in the same folder
// just wrote its file) the library rewrites the file as it goes, which is slower only.
void HoldBackAddressFile();
// Removes the stand-in when it is still there (a render that failed).
void DropAddressFileStandIn();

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
  // every value the graph queued so far; when it has not by then, error() says so.
  void WaitSettled(ZelkavHost& host, void* graph);

  // Bytes of the markers WaitSettled queued that the graph counted as parameter bytes,
  // though no preset or automation value sent them (a link that is not running drops
  // them uncounted).
  uint32_t markerBytes() const { return 4 * markers_; }

  // Removes the stand-in of HoldBackAddressFile and has the thread rewrite the
  // address file with every register written since the graph started; it is complete
  // when the graph has been freed.
  void WriteAddressFile(ZelkavHost& host, void* graph);

  // Runs a stereo block through the board's module in place; false when the board
  // runs no software.
  bool Process(int32_t* left, int32_t* right, int32_t frames);

 private:
  void WriteMarker(ZelkavHost& host, void* graph, int32_t value);

  void* library_ = nullptr;
  int32_t (*processStereo_)(const int32_t* input, int32_t* output, uint32_t frames) = nullptr;
  uint32_t (*fieldWrites_)(uint32_t paramId) = nullptr;
  uint32_t markers_ = 0;
  int32_t interleaved_[2 * 512] = {};
  std::string error_;
};

}  // namespace zq::render
