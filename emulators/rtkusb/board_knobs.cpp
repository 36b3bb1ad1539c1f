#include "board_knobs.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace zq::rtkusb {

std::string EnvironmentValue(const char* name) {
#if defined(_WIN32)
  // The process environment itself: a test may have changed it after the C runtime
  // took its copy.
  char value[1024];
  const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
  return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
#else
  const char* value = std::getenv(name);
  return value ? value : "";
#endif
}

BoardFaults ReadFaults() {
  BoardFaults faults;
  const std::string knobs = EnvironmentValue("ZQ_RTKUSB_FAULTS");
  if (knobs.empty()) return faults;  // the usual case, once per register access
  std::istringstream list(knobs);
  std::string fault;
  while (std::getline(list, fault, ',')) {
    if (fault == "silent") faults.silent = true;
    if (fault == "wrong-check") faults.wrongCheck = true;
    if (fault == "init-fails") faults.initFails = true;
    if (fault == "dump-hangs") faults.dumpHangs = true;
    if (fault.rfind("dump-bytes=", 0) == 0) {
      faults.dumpBytes = static_cast<uint32_t>(std::strtoul(fault.c_str() + 11, nullptr, 10));
    }
    if (fault.rfind("slow=", 0) == 0) faults.slowMs = static_cast<uint32_t>(std::strtoul(fault.c_str() + 5, nullptr, 10));
  }
  return faults;
}

std::optional<std::array<uint8_t, 4>> InstallVersion() {
  const std::string text = EnvironmentValue("ZQ_RTKUSB_INSTALL_VERSION");
  if (text.empty()) return std::array<uint8_t, 4>{1, 1, 19, 8};
  if (text == "none") return std::nullopt;
  unsigned parts[4];
  char end = 0;
  if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &end) != 4 ||
      parts[0] > 255 || parts[1] > 255 || parts[2] > 255 || parts[3] > 255) {
    std::fprintf(stderr, "rtkusb: ZQ_RTKUSB_INSTALL_VERSION \"%s\" is no version; nothing is installed\n", text.c_str());
    return std::nullopt;
  }
  return std::array<uint8_t, 4>{static_cast<uint8_t>(parts[0]), static_cast<uint8_t>(parts[1]),
                                static_cast<uint8_t>(parts[2]), static_cast<uint8_t>(parts[3])};
}

bool Recording() { return !EnvironmentValue("ZQ_RTKUSB_RECORD").empty(); }

void Record(const std::string& line) {
  const std::string file = EnvironmentValue("ZQ_RTKUSB_RECORD");
  if (file.empty()) return;
  // One write of the whole line, so that processes appending together never mix lines.
  const std::string text = line + "\n";
  if (std::FILE* out = std::fopen(file.c_str(), "ab")) {
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
  }
}

}  // namespace zq::rtkusb
