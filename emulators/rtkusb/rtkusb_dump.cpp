// Stand-in for the board's memory dump tool "RTKUSB_dump.exe":
//
//   RTKUSB_dump.exe r FILE 0xADDRESS COUNT      (COUNT in hexadecimal)
//
// writes COUNT bytes of board memory from ADDRESS into FILE (relative to the current
// folder). Exit code 0 when written; 1 when the board cannot be read; 2 for a bad call.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "board_knobs.h"
#include "board_memory.h"

int main(int argc, char** argv) {
  using namespace zq::rtkusb;
  std::error_code ignored;
  std::string line = "dump\t";
  line.append(std::filesystem::current_path(ignored).string()).append("\t");
  for (int i = 1; i < argc; ++i) line.append(i > 1 ? " " : "").append(argv[i]);
  Record(line);
  const BoardFaults faults = ReadFaults();
  // A tool stuck on the USB link: it ends only when it is ended.
  while (faults.dumpHangs) std::this_thread::sleep_for(std::chrono::seconds(1));

  if (argc != 5 || std::string(argv[1]) != "r") {
    std::fprintf(stderr, "usage: RTKUSB_dump.exe r FILE 0xADDRESS COUNT\n");
    return 2;
  }
  char* end = nullptr;
  const unsigned long address = std::strtoul(argv[3], &end, 16);
  const bool addressRead = *end == '\0';
  const unsigned long count = std::strtoul(argv[4], &end, 16);
  if (!addressRead || *end != '\0' || count == 0 || address > 0xFFFFFFFFul || !InWindow(static_cast<uint32_t>(address), count)) {
    std::fprintf(stderr, "RTKUSB_dump: %s %s is no range of the board memory\n", argv[3], argv[4]);
    return 2;
  }
  if (faults.silent) {
    std::fprintf(stderr, "RTKUSB_dump: the board does not answer\n");
    return 1;
  }
  std::vector<char> bytes(count);
  if (!ReadBoard(static_cast<uint32_t>(address), bytes.data(), bytes.size())) {
    std::fprintf(stderr, "RTKUSB_dump: %s\n", LastBoardError().c_str());
    return 1;
  }
  if (faults.dumpBytes && *faults.dumpBytes < bytes.size()) bytes.resize(*faults.dumpBytes);
  std::FILE* out = std::fopen(argv[2], "wb");
  if (!out) {
    std::fprintf(stderr, "RTKUSB_dump: cannot create %s\n", argv[2]);
    return 1;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && written ? 0 : 1;
}
