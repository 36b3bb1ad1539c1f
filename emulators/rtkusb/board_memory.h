#pragma once
// The emulated board's memory: a file named by ZQ_RTKUSB_BOARD_FILE holding a small
// header and the board's DSP memory window, so that the library, the dump tool and the
// programming tool (separate processes) see one board. Every access locks the file
// (shared to read, exclusive to write; a lock held elsewhere is waited for at most
// kBoardLockWaitMs, then the access fails), checks the header and size, and touches
// nothing outside the window. WithBoard opens the file for each use; the single
// accesses keep it open between calls (on Windows they open it each time too).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace zq::rtkusb {

// The DSP memory the board exposes: 256 KiB ending at 0x60000000. It holds the
// software check block (0x5FFCB440), the address table (0x5FFCB450) and, from
// kImageBase on, the DSP module's image.
constexpr uint32_t kWindowBase = 0x5FFC0000;
constexpr uint32_t kWindowSize = 0x40000;
constexpr uint32_t kImageBase = 0x5FFD0000;
constexpr uint32_t kBoardLockWaitMs = 250;

struct BoardHeader {
  char magic[8];              // "ZQRTKUSB"
  uint32_t windowBase;        // kWindowBase
  uint32_t windowSize;        // kWindowSize
  uint32_t installedVersion;  // packed version of the software the programming tool installed; 0: none
  uint32_t reserved[3];
};
static_assert(sizeof(BoardHeader) == 32);

// True when [address, address + size) lies inside the window.
bool InWindow(uint32_t address, size_t size);

// The board file's path; empty when the variable is unset.
std::string BoardFilePath();

// Why the last access of this thread failed, for the emulator's own messages.
const std::string& LastBoardError();

// An open, locked board file during one access.
class BoardAccess {
 public:
  virtual ~BoardAccess() = default;
  virtual bool Read(uint32_t address, void* data, size_t size) = 0;
  virtual bool Write(uint32_t address, const void* data, size_t size) = 0;
  virtual const BoardHeader& Header() const = 0;
  virtual bool SetInstalledVersion(uint32_t version) = 0;
};

// Runs `use` on the board file with the lock held; false (and `use` not run) when the
// file is missing, too short, foreign, or locked past the wait.
bool WithBoard(bool exclusive, const std::function<bool(BoardAccess&)>& use);

// Creates the board file, or repairs a short or foreign one, as a board with zeroed
// memory and no software; an intact board keeps its memory.
bool PowerUpBoard();

// Single accesses.
bool ReadBoard(uint32_t address, void* data, size_t size);
bool WriteBoard(uint32_t address, const void* data, size_t size);

}  // namespace zq::rtkusb
