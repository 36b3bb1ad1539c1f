// What the parameterization thread sends, for the module and the register platform.
#include <gtest/gtest.h>

#include <ostream>

#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "board_fixture.h"
#include "boardlink/board_runtime.h"
#include "boardlink/dsp_version.h"
#include "platform/cursors.h"
#include "support/test_environment.h"

namespace zq::test {
namespace {

constexpr int32_t kBlocker = 13;  // supported from 1.1.17.0 on; holds the thread at the gate

std::string RegistryWithMaxSize(std::optional<int32_t> maxSize) {
  if (!maxSize) return "";
  char text[160];
  std::snprintf(text, sizeof text, "[HKEY_LOCAL_MACHINE\\Software\\Quillon\\APO]\n\"DSPSetParameterMaxSize\"=dword:%08x\n",
                static_cast<unsigned>(*maxSize));
  return text;
}

struct QueuedWrite {
  int32_t index;
  int32_t count;
  int32_t priority = -1;  // the table's
};

struct ExpectedTransfer {
  uint32_t id;
  std::vector<int32_t> indexes;  // in block order
  int32_t bytes;
};

struct ThreadCase {
  const char* name;
  std::array<uint8_t, 4> version;
  std::vector<QueuedWrite> writes;
  std::vector<ExpectedTransfer> expected;
  const char* vendor = "GenuineIntel";
  std::optional<int32_t> dspPlatform = std::nullopt;
  std::optional<int32_t> registryMaxSize = std::nullopt;
};

// Test names and failure messages show the case's name, not a dump of its bytes.
inline void PrintTo(const ThreadCase& c, std::ostream* os) { *os << c.name; }

std::vector<QueuedWrite> SixFirRows() {
  std::vector<QueuedWrite> writes;
  for (int32_t i = 62; i <= 67; ++i) writes.push_back({i, 128});
  return writes;
}

class ThreadTransfers : public ::testing::TestWithParam<ThreadCase> {};

// The thread is held inside the transfer of a blocker value while the case's writes
// are queued, so they all meet in the queue before the next collection.
TEST_P(ThreadTransfers, SendWhatTheQueueHoldsInPriorityOrder) {
  const ThreadCase& c = GetParam();
  ScopedEnv vendor("ZQ_CPU_VENDOR", c.vendor);
  TestRegistry registry(RegistryWithMaxSize(c.registryMaxSize));
  TestBoard t;
  t.log->AnswerVersion(c.version[0], c.version[1], c.version[2], c.version[3]);
  if (c.dspPlatform) t.log->Answer(kParamDspPlatform, *c.dspPlatform);
  t.Initialize(nullptr, 3);
  ASSERT_TRUE(t.board.ready);

  t.log->CloseGate();
  t.Write(kBlocker, {-1});
  ASSERT_TRUE(t.log->WaitHeld());
  std::map<int32_t, std::vector<int32_t>> lastWritten;
  int32_t serial = 0;
  for (const QueuedWrite& w : c.writes) {
    std::vector<int32_t> values(static_cast<size_t>(w.count));
    for (int32_t& v : values) v = ++serial;
    t.Write(w.index, values, w.priority);
    lastWritten[w.index] = values;
  }
  t.log->OpenGate();
  EXPECT_TRUE(HiFi2_Board_WaitSent(&t.board, 5.0f));
  t.Free();
  EXPECT_NE(t.log->logTarget, nullptr) << "the thread logs through its own target";
  EXPECT_NE(t.log->logTarget, t.trace.get());

  std::vector<SentBlock> sends = t.log->Sends();
  ASSERT_FALSE(sends.empty());
  sends.erase(sends.begin());  // the blocker
  ASSERT_EQ(sends.size(), c.expected.size());
  const bool singleForm = PackVersion(c.version[0], c.version[1], c.version[2], c.version[3]) < kVersionMultiParameter;
  for (size_t i = 0; i < sends.size(); ++i) {
    SCOPED_TRACE("transfer " + std::to_string(i));
    const ExpectedTransfer& want = c.expected[i];
    EXPECT_EQ(sends[i].id, want.id);
    EXPECT_EQ(static_cast<int32_t>(sends[i].words.size() * 4), want.bytes);
    std::vector<BlockEntry> entries;
    if (singleForm) {
      entries.push_back({static_cast<int32_t>(sends[i].id), 1, sends[i].words});
    } else {
      entries = ParseBlock(sends[i].words);
    }
    std::vector<int32_t> indexes;
    for (size_t e = 0; e < entries.size(); ++e) {
      indexes.push_back(entries[e].index);
      if (!singleForm) {
        EXPECT_EQ(entries[e].remaining, static_cast<int32_t>(entries.size() - e));
      }
      EXPECT_EQ(entries[e].values, lastWritten[entries[e].index]) << "index " << entries[e].index;
    }
    EXPECT_EQ(indexes, want.indexes);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThreadTransfers,
    ::testing::Values(
        ThreadCase{"three_writes_coalesce", {1, 1, 19, 2}, {{2, 1}, {2, 1}, {2, 1}}, {{4096, {2}, 12}}},
        ThreadCase{"six_fir_rows_and_ten_values_in_one_810_word_block",
                   {1, 1, 19, 8},
                   [] {
                     auto w = SixFirRows();
                     for (int32_t i : {1, 2, 3, 4, 5, 7, 11, 30, 32, 68}) w.push_back({i, 1});
                     return w;
                   }(),
                   {{4096, {1, 2, 3, 4, 5, 7, 11, 30, 32, 68, 62, 63, 64, 65, 66, 67}, 810 * 4}}},
        ThreadCase{"block_size_2048_splits_fir_rows",
                   {1, 1, 19, 8},
                   SixFirRows(),
                   {{4096, {62, 63, 64}, 1560}, {4096, {65, 66, 67}, 1560}},
                   "GenuineIntel",
                   std::nullopt,
                   2048},
        ThreadCase{"amd_processor_starts_at_2048",
                   {1, 1, 19, 8},
                   SixFirRows(),
                   {{4096, {62, 63, 64}, 1560}, {4096, {65, 66, 67}, 1560}},
                   "AuthenticAMD"},
        ThreadCase{"kbl_dsp_platform_starts_at_2048",
                   {1, 1, 19, 8},
                   SixFirRows(),
                   {{4096, {62, 63, 64}, 1560}, {4096, {65, 66, 67}, 1560}},
                   "GenuineIntel",
                   0},
        ThreadCase{"registry_1024_wins_over_kbl",
                   {1, 1, 19, 8},
                   SixFirRows(),
                   {{4096, {62}, 520}, {4096, {63}, 520}, {4096, {64}, 520}, {4096, {65}, 520}, {4096, {66}, 520},
                    {4096, {67}, 520}},
                   "GenuineIntel",
                   0,
                   1024},
        ThreadCase{"entry_larger_than_block_is_skipped",
                   {1, 1, 19, 8},
                   {{62, 128}, {2, 1}},
                   {{4096, {2}, 12}},
                   "GenuineIntel",
                   std::nullopt,
                   256},
        ThreadCase{"v1_1_19_1_sends_id_0", {1, 1, 19, 1}, {{2, 1}, {3, 1}}, {{0, {2, 3}, 24}}},
        ThreadCase{"v1_1_18_3_one_entry_per_transfer_without_header",
                   {1, 1, 18, 3},
                   {{2, 1}, {26, 1}, {0, 1}},
                   {{0, {0}, 4}, {26, {26}, 4}, {2, {2}, 4}}},
        ThreadCase{"priority_order",
                   {1, 1, 19, 8},
                   {{6, 1}, {31, 1}, {2, 1}, {0, 1}, {30, 1}, {23, 1}},
                   {{4096, {23, 0, 2, 30, 31, 6}, 72}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ThreadTransfers, WaitSentForNoTimeIsFalseEvenWhenEmpty) {
  TestBoard t;
  t.log->AnswerVersion(1, 1, 19, 8);
  t.Initialize(nullptr, 3);
  EXPECT_FALSE(HiFi2_Board_WaitSent(&t.board, 0.0f));
  EXPECT_FALSE(HiFi2_Board_WaitSent(&t.board, -1.0f));
  EXPECT_TRUE(HiFi2_Board_WaitSent(&t.board, 0.5f));
  t.Free();
  EXPECT_FALSE(HiFi2_Board_WaitSent(&t.board, 0.5f)) << "not ready after release";
}

TEST(ThreadTransfers, ReadBackCountsBytesAndWritesCountTheirValues) {
  TestBoard t;
  t.log->AnswerVersion(1, 1, 19, 8);
  t.log->Answer(9, 1234);
  t.Initialize(nullptr, 3);
  EXPECT_EQ(HiFi2_Board_ReadValue(&t.board, 9, t.board.paramTable->AddressOf(9), L"ParamId_DSPCycleCount"), 1234);
  EXPECT_EQ(HiFi2_Board_ReadValue(&t.board, 10, t.board.paramTable->AddressOf(10), L"ParamId_DSPFrameCount"), 0);
  EXPECT_EQ(t.board.bytesReceived, 4u);
  t.Write(62, std::vector<int32_t>(128, 1));
  EXPECT_EQ(t.board.bytesSent, 512u);
}

TEST(ThreadTransfers, OnIdleTurnsTransferTimeIntoRateAndShowsTheWaitCursorWhileBusy) {
  TestBoard t;
  t.log->AnswerVersion(1, 1, 19, 8);
  t.Initialize(nullptr, 3);
  const platform::CursorHandle wait = platform::LoadSystemCursor(platform::SystemCursor::Wait);
  const platform::CursorHandle arrow = platform::LoadSystemCursor(platform::SystemCursor::Arrow);

  t.log->CloseGate();
  t.Write(2, {1});
  ASSERT_TRUE(t.log->WaitHeld());
  HiFi2_Board_OnIdle(&t.board);
  EXPECT_EQ(platform::CurrentCursor(), wait);
  t.log->OpenGate();
  ASSERT_TRUE(HiFi2_Board_WaitSent(&t.board, 5.0f));
  for (int i = 0; i < 500 && platform::CurrentCursor() != arrow; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    HiFi2_Board_OnIdle(&t.board);
  }
  EXPECT_EQ(platform::CurrentCursor(), arrow);
  EXPECT_GT(t.board.lastTransferTime, 0.0);

  // 0.25 s per transfer: rate 4, smoothed a further 30 % of the way towards it.
  t.board.lastTransferTime = 0.25;
  t.board.smoothedTransferRate = 1.0;
  HiFi2_Board_OnIdle(&t.board);
  EXPECT_DOUBLE_EQ(t.board.transferRate, 4.0);
  EXPECT_DOUBLE_EQ(t.board.smoothedTransferRate, 1.9);
  t.board.lastTransferTime = 0.0;
  HiFi2_Board_OnIdle(&t.board);
  EXPECT_DOUBLE_EQ(t.board.transferRate, 0.0);
}

// What the thread and the setup print around a send: the block form, the form of one
// parameter under its own id, and the entry that does not fit and is skipped.
TEST(ThreadTransfers, SendsAreLoggedInTheFormTheModuleGets) {
  struct LogCase {
    const char* name;
    std::array<uint8_t, 4> version;
    int32_t index;
    std::vector<int32_t> values;
    std::vector<std::string> lines;
    std::optional<int32_t> registryMaxSize = std::nullopt;
    std::optional<int32_t> dspPlatform = std::nullopt;
  };
  const std::vector<int32_t> firRow(128, 0x11223344);
  const LogCase cases[] = {
      {"block",
       {1, 1, 19, 8},
       2,
       {5},
       {"Waiting 20 ms to collect more data.",
        "Calling AudioDsp->SetParameters(ParamId = 4096, Values = [0x00010002, 0x00000001, 0x00000005], "
        "ParamSize = 12)."}},
      {"block_id_0",
       {1, 1, 19, 1},
       2,
       {5},
       {"Calling AudioDsp->SetParameters(ParamId = 0, Values = [0x00010002, 0x00000001, 0x00000005], ParamSize = 12)."}},
      {"long_block_on_kbl",
       {1, 1, 19, 8},
       62,
       firRow,
       {"The reported DSP platform: 0", "Decrease parameter buffer size for KBL down to 2048",
        "Calling AudioDsp->SetParameters(ParamId = 4096, Values = [0x0001003E, 0x00000080, 0x11223344, ...], "
        "ParamSize = 520)."},
       std::nullopt,
       0},
      {"one_parameter",
       {1, 1, 18, 3},
       2,
       {5},
       {"Calling AudioDsp->SetParameters(ParamId = 2, Values = [0x05, 0x00, 0x00, 0x00], ParamSize = 4)."}},
      {"too_large",
       {1, 1, 19, 8},
       62,
       firRow,
       {"Failed to fit parameter data of size 512 into buffer of size 256.",
        "Skipping!!! AudioDsp->SetParameters(ParamId = 62, Values = [0x44, 0x33, 0x22, 0x11, ...], ParamSize = 512)."},
       256},
  };
  for (const LogCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestRegistry registry(RegistryWithMaxSize(c.registryMaxSize));
    TestBoard t(kPlatformIsst, /*logging=*/true);
    t.log->AnswerVersion(c.version[0], c.version[1], c.version[2], c.version[3]);
    if (c.dspPlatform) t.log->Answer(kParamDspPlatform, *c.dspPlatform);
    ::testing::internal::CaptureStderr();
    t.Initialize(nullptr, 3);
    t.Write(c.index, c.values);
    EXPECT_TRUE(HiFi2_Board_WaitSent(&t.board, 5.0f));
    t.Free();
    const std::string output = ::testing::internal::GetCapturedStderr();
    for (const std::string& line : c.lines) EXPECT_EQ(CountOccurrences(output, line + "\n"), 1) << line;
    const bool batching = PackVersion(c.version[0], c.version[1], c.version[2], c.version[3]) >= kVersionMultiParameter;
    EXPECT_EQ(CountOccurrences(output, "Waiting 20 ms to collect more data.") > 0, batching);
  }
}

}  // namespace
}  // namespace zq::test
