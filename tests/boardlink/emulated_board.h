#pragma once
// The emulated Realtek board for one test: a board memory file of its own, the
// version the programming tool installs, faults, and the record of every library call
// and tool run. The board tools run from the test program's folder, where the build
// puts them beside the test.
#include <optional>
#include <string>
#include <vector>

#include "support/test_environment.h"

namespace zq::test {

class EmulatedBoard {
 public:
  // `installed`: the software already on the board ("1.1.19.8"), "none" for a board
  // without software, "" for no board memory file at all. `programs`: what the
  // programming tool installs.
  explicit EmulatedBoard(const std::string& installed = "1.1.19.8", const std::string& programs = "1.1.19.8",
                         const std::string& faults = "");
  ~EmulatedBoard();

  void SetFaults(const std::string& faults);
  std::vector<std::string> Records() const;
  // Record lines that start with `prefix`.
  int Count(const std::string& prefix) const;
  const std::string& file() const { return file_; }
  // Waits (up to 30 s) until no library call or tool run was recorded for 200 ms.
  void WaitQuiet() const;

 private:
  TempDir dir_;
  std::string file_;
  ScopedEnv boardFile_;
  ScopedEnv record_;
  ScopedEnv programs_;
  std::optional<ScopedEnv> faults_;
};

}  // namespace zq::test
