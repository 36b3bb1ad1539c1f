#include "board_fixture.h"

#include <cstdlib>
#include <stdexcept>

#include "boardlink/param_writer.h"
#include "diag/comm_logger.h"

namespace zq::test {

TestBoard::TestBoard(int32_t platform, bool loggingOn, bool transportFails)
    : trace(std::make_shared<CTraceFuncCallTarget>()), logging(loggingOn) {
  if (!std::getenv("ZQ_CPU_VENDOR")) defaultVendor = std::make_unique<ScopedEnv>("ZQ_CPU_VENDOR", "GenuineIntel");
  trace->enabled = loggingOn;
  DBG_TRACE_SetName(trace.get(), L"ZELKAV");
  board.platform = platform;
  board.logTarget = trace.get();
  board.logTargetKeeper = trace;
  board.paramTable = new ParamTable();
  std::weak_ptr<TransportLog> weak = log;
  SetTransportConstructor([weak, transportFails](const TransportRequest& request,
                                                 std::unique_ptr<AudioDspCommLogger>) -> std::unique_ptr<IAudioDspCommEx> {
    auto shared = weak.lock();
    {
      std::lock_guard g(shared->lock);
      shared->request = request;
      ++shared->constructed;
    }
    if (transportFails) throw std::runtime_error("Loading error!");
    return std::make_unique<RecordingTransport>(shared, request.trace);
  });
}

TestBoard::~TestBoard() {
  if (board.runtime) Free();
  delete board.transport;
  delete board.paramTable;
  SetTransportConstructor({});
}

void TestBoard::Initialize(const char* commandLine, int32_t type) {
  hostType = type;
  board.hostType = type;
  HiFi2_Board_Initialize(&board, commandLine, &TestBoard::Notify, this, type, logging);
}

void TestBoard::Free() { HiFi2_Board_Free(&board, board.platform, &TestBoard::Notify, this, hostType); }

void TestBoard::Write(int32_t index, const std::vector<int32_t>& values, int32_t priority) {
  const auto count = static_cast<int32_t>(values.size());
  if (priority < 0) return WriteParams(&board, static_cast<ParamId>(index), values.data(), count);
  const ParamTable& table = *board.paramTable;
  HiFi2_Board_WriteValues(&board, index, table.AddressOf(index), CatalogueRow(index).name, values.data(), count,
                          priority);
}

int TestBoard::CountNoTransportNotices() const {
  int count = 0;
  for (const HostNotice& n : notices) count += (n.first == -1 && n.second == -1 && !n.hasText) ? 1 : 0;
  return count;
}

std::vector<std::string> TestBoard::Reports() const {
  std::vector<std::string> reports;
  for (const HostNotice& n : notices) {
    if (n.first == 0 && n.second == -1 && n.hasText) reports.push_back(n.text);
  }
  return reports;
}

void TestBoard::Notify(void* context, int32_t first, int32_t second, const char* text) {
  static_cast<TestBoard*>(context)->notices.push_back({first, second, text != nullptr, text ? text : ""});
}

std::vector<BlockEntry> ParseBlock(const std::vector<int32_t>& words) {
  std::vector<BlockEntry> entries;
  size_t at = 0;
  while (at + 2 <= words.size()) {
    const auto header = static_cast<uint32_t>(words[at]);
    const int32_t count = words[at + 1];
    BlockEntry entry{static_cast<int32_t>(header & 0xFFFF), static_cast<int32_t>(header >> 16), {}};
    entry.values.assign(words.begin() + static_cast<std::ptrdiff_t>(at + 2),
                        words.begin() + static_cast<std::ptrdiff_t>(at + 2 + static_cast<size_t>(count)));
    entries.push_back(std::move(entry));
    at += 2 + static_cast<size_t>(count);
  }
  return entries;
}

int CountOccurrences(const std::string& text, const std::string& what) {
  int count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

}  // namespace zq::test
