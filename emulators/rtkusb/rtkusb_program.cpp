// Stand-in for the board's firmware programming, started by "HIFI2_program.bat":
// powers the emulated board up (creating or repairing its memory file) and installs
// the software version chosen by ZQ_RTKUSB_INSTALL_VERSION ("none" erases it).
// Exit code 0 when installed; 1 when the board cannot be programmed.
#include <cstdio>
#include <filesystem>
#include <string>

#include "board_knobs.h"
#include "board_memory.h"
#include "board_software.h"

int main() {
  using namespace zq::rtkusb;
  const std::optional<SoftwareVersion> version = InstallVersion();
  std::string name = "none";
  if (version) {
    const SoftwareVersion& v = *version;
    name = std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
  }
  std::error_code ignored;
  Record("program\t" + std::filesystem::current_path(ignored).string() + "\t" + name);
  const BoardFaults faults = ReadFaults();
  if (faults.silent) {
    std::fprintf(stderr, "HIFI2_program: the board does not answer\n");
    return 1;
  }
  if (!PowerUpBoard() || !InstallSoftware(version, faults.wrongCheck)) {
    std::fprintf(stderr, "HIFI2_program: %s\n", LastBoardError().c_str());
    return 1;
  }
  return 0;
}
