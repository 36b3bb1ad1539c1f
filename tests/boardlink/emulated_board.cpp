#include "emulated_board.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "board_memory.h"
#include "board_software.h"
#include "boardlink/realtek_board_link.h"

namespace zq::test {
namespace {

std::optional<rtkusb::SoftwareVersion> ParseVersion(const std::string& text) {
  unsigned v[4] = {};
  if (std::sscanf(text.c_str(), "%u.%u.%u.%u", &v[0], &v[1], &v[2], &v[3]) != 4) return std::nullopt;
  return rtkusb::SoftwareVersion{static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2]),
                                 static_cast<uint8_t>(v[3])};
}

}  // namespace

EmulatedBoard::EmulatedBoard(const std::string& installed, const std::string& programs, const std::string& faults)
    : file_(dir_.File("board.bin")),
      boardFile_("ZQ_RTKUSB_BOARD_FILE", file_),
      record_("ZQ_RTKUSB_RECORD", dir_.File("record.txt")),
      programs_("ZQ_RTKUSB_INSTALL_VERSION", programs) {
  // Each test starts as a fresh process would: the board not yet checked.
  ForgetRealtekBoardCheck();
  if (!installed.empty()) {
    EXPECT_TRUE(rtkusb::PowerUpBoard()) << rtkusb::LastBoardError();
    EXPECT_TRUE(rtkusb::InstallSoftware(ParseVersion(installed), false)) << rtkusb::LastBoardError();
  }
  SetFaults(faults);
}

EmulatedBoard::~EmulatedBoard() { ForgetRealtekBoardCheck(); }

void EmulatedBoard::SetFaults(const std::string& faults) {
  faults_.reset();
  faults_.emplace("ZQ_RTKUSB_FAULTS", faults);
}

std::vector<std::string> EmulatedBoard::Records() const { return ReadLines(dir_.File("record.txt")); }

int EmulatedBoard::Count(const std::string& prefix) const {
  int count = 0;
  for (const std::string& line : Records()) count += line.rfind(prefix, 0) == 0 ? 1 : 0;
  return count;
}

void EmulatedBoard::WaitQuiet() const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  size_t last = Records().size();
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const size_t now = Records().size();
    if (now == last) return;
    last = now;
  }
}

}  // namespace zq::test
