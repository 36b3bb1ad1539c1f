// Writers, a reader and the thread at once (run under ThreadSanitizer too): every
// parameter ends at its last written value. A parameter written with several
// priorities may travel more than once, the last written value always last.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>
#include <thread>

#include "board_fixture.h"
#include "support/test_environment.h"

namespace zq::test {
namespace {

TEST(BoardStress, LastWrittenValueOfEveryParameterIsTheLastOneSent) {
  TestRegistry registry("[HKEY_LOCAL_MACHINE\\Software\\Quillon\\APO]\n\"DSPSetParameterDelayMs\"=dword:00000001\n");
  TestBoard t;
  t.log->AnswerVersion(1, 1, 19, 8);
  t.log->answerEveryId = true;
  t.Initialize(nullptr, 3);
  ASSERT_TRUE(t.board.ready);

  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    std::mt19937 random(7);
    while (!stop.load()) {
      const int32_t index = static_cast<int32_t>(random() % kParamCount);
      HiFi2_Board_ReadValue(&t.board, index, t.board.paramTable->AddressOf(index), L"read");
      reads.fetch_add(1);
    }
  });

  std::map<int32_t, std::vector<int32_t>> lastWritten;
  std::mt19937 random(42);
  int32_t serial = 0;
  for (int i = 0; i < 5000; ++i) {
    const int32_t index = static_cast<int32_t>(random() % kParamCount);
    std::vector<int32_t> values(static_cast<size_t>(CatalogueRow(index).valueCount));
    for (int32_t& v : values) v = ++serial;
    t.Write(index, values, static_cast<int32_t>(random() % 5000));
    lastWritten[index] = values;
    if (i % 500 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(HiFi2_Board_WaitSent(&t.board, 10.0f));
  while (reads.load() < 100) std::this_thread::yield();  // the reader ran, however it was scheduled
  stop.store(true);
  reader.join();
  t.Free();

  std::map<int32_t, std::vector<int32_t>> lastSent;
  for (const SentBlock& block : t.log->Sends()) {
    EXPECT_EQ(block.id, 4096u);
    for (BlockEntry& entry : ParseBlock(block.words)) lastSent[entry.index] = std::move(entry.values);
  }
  EXPECT_EQ(lastSent, lastWritten);
}

}  // namespace
}  // namespace zq::test
