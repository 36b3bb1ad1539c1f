#pragma once
// A board link outside any graph: its own trace target and ParamTable, the host's
// notifications recorded, and a recording transport installed for construction.
#include <memory>
#include <string>
#include <vector>

#include "boardlink/board_values.h"
#include "boardlink/hifi2_board.h"
#include "boardlink/param_table.h"
#include "diag/trace_target.h"
#include "recording_transport.h"
#include "support/test_environment.h"

namespace zq::test {

struct HostNotice {
  int32_t first;
  int32_t second;
  bool hasText;
  std::string text;
};

class TestBoard {
 public:
  // `transportFails`: construction throws "Loading error!" as with no module found.
  explicit TestBoard(int32_t platform = kPlatformIsst, bool logging = false, bool transportFails = false);
  ~TestBoard();
  TestBoard(const TestBoard&) = delete;
  TestBoard& operator=(const TestBoard&) = delete;

  void Initialize(const char* commandLine, int32_t hostType);
  void Free();

  // Queue through the table's address; `priority` < 0 writes as the library does
  // (WriteParams: the catalogue's name and priority).
  void Write(int32_t index, const std::vector<int32_t>& values, int32_t priority = -1);

  // The vendor of this machine must not decide the paths; a test that sets
  // ZQ_CPU_VENDOR itself keeps its choice.
  std::unique_ptr<ScopedEnv> defaultVendor;
  HiFi2Board board{};
  std::shared_ptr<TransportLog> log = std::make_shared<TransportLog>();
  std::vector<HostNotice> notices;
  // Held, as a graph holds its target, through the board's keeper as well.
  std::shared_ptr<CTraceFuncCallTarget> trace;
  bool logging;
  int32_t hostType = 0;

  int CountNoTransportNotices() const;
  std::vector<std::string> Reports() const;

 private:
  static void Notify(void* context, int32_t first, int32_t second, const char* text);
};

// The entries of a multi-parameter block.
struct BlockEntry {
  int32_t index;
  int32_t remaining;
  std::vector<int32_t> values;
};
std::vector<BlockEntry> ParseBlock(const std::vector<int32_t>& words);

int CountOccurrences(const std::string& text, const std::string& what);

}  // namespace zq::test
