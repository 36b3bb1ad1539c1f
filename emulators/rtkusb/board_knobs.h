#pragma once
// What a test setup chooses about the emulated board, from the environment (read at
// every use, so a test can change it between calls):
//
//   ZQ_RTKUSB_BOARD_FILE       the board memory file (board_memory.h); unset: no board
//   ZQ_RTKUSB_INSTALL_VERSION  what the programming tool installs: "1.1.19.8" (the
//                              default), any "a.b.c.d", or "none" (erases the software)
//   ZQ_RTKUSB_FAULTS           comma-separated faults:
//       silent        the board never answers: USB reads fill nothing, writes are lost,
//                     the dump tool writes no file
//       wrong-check   the programming tool installs software with foreign check words
//       slow=MS       the software's check block reads as zeros until MS ms after the
//                     library opened the board (RTKUSB_Initialize with none open)
//       init-fails    RTKUSB_Initialize returns 0
//       dump-hangs    the dump tool waits until it is ended
//       dump-bytes=N  the dump tool writes only the first N bytes it read
//   ZQ_RTKUSB_RECORD           a file to which the library and the tools append one
//                              line per call or run
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace zq::rtkusb {

struct BoardFaults {
  bool silent = false;
  bool wrongCheck = false;
  uint32_t slowMs = 0;
  bool initFails = false;
  bool dumpHangs = false;
  std::optional<uint32_t> dumpBytes;
};

std::string EnvironmentValue(const char* name);
BoardFaults ReadFaults();

// The four version bytes to install; nullopt for "none". An unreadable text counts
// as "none" as well, and says so on standard error.
std::optional<std::array<uint8_t, 4>> InstallVersion();

// Appends `line` and a line break to ZQ_RTKUSB_RECORD, when set.
void Record(const std::string& line);
// Whether Record writes anything: the register accesses format their line only then.
bool Recording();

}  // namespace zq::rtkusb
