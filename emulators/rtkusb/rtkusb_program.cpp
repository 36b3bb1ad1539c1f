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
    name = std::to_string(v[0]);
    for (size_t i = 1; i < v.size(); ++i) name.append(".").append(std::to_string(v[i]));
  }
  std::error_code ignored;
  std::string line = "program\t";
  line.append(std::filesystem::current_path(ignored).string()).append("\t").append(name);
  Record(line);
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
