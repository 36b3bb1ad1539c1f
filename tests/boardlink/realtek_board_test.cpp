// The Realtek board's part of the board link against the emulated board: loading its
// library, the firmware check with the dump and programming tools, RTKUSB_Initialize,
// the board software check and the addresses it reads, and what the host is told.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "board_memory.h"
#include "board_software.h"
#include "boardlink/board_runtime.h"
#include "boardlink/param_table.h"
#include "boardlink/realtek_board_layout.h"
#include "boardlink/realtek_board_link.h"
#include "boardlink/realtek_firmware_check.h"
#include "diag/trace_target.h"
#include "platform/text.h"
#include "emulated_board.h"
#include "support/child_process.h"
#include "support/test_environment.h"

namespace zq::test {
namespace {

bool ReadsCheckBlock(const EmulatedBoard& board) {
  for (uint32_t i = 0; i < 4; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "ReadUInt32 0x%X", kSoftwareCheckAddress + 4 * i);
    if (board.Count(line) > 0) return true;
  }
  return false;
}

// Addresses that equal the board's field address of their parameter.
int BoardAddressesRead(const ParamTable& table) {
  int read = 0;
  for (int32_t i = 0; i < kParamCount; ++i) {
    if (table.addresses[i] == 0) continue;
    EXPECT_EQ(table.addresses[i], rtkusb::FieldAddress(static_cast<uint32_t>(i))) << "parameter " << i;
    ++read;
  }
  return read;
}

struct FirmwareCase {
  const char* name;
  const char* installed;  // on the board before the test; "" for no board memory file
  const char* programs;   // what the programming tool installs
  const char* faults;
  int programRuns;
  bool readsBlock;  // the check block is read over USB
  int addresses;
  const char* report;  // "" for none
  std::vector<const char*> logged;
};

class BoardCheck : public ::testing::TestWithParam<FirmwareCase> {};

TEST_P(BoardCheck, FirmwareAndSoftwareCheckGiveTheAddressesOrTellTheHost) {
  const FirmwareCase& c = GetParam();
  EmulatedBoard emulated(c.installed, c.programs, c.faults);
  TestBoard t(kPlatformRtkUsb, /*logging=*/true);
  ::testing::internal::CaptureStderr();
  const auto start = std::chrono::steady_clock::now();
  t.Initialize(nullptr, 2);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const std::string log = ::testing::internal::GetCapturedStderr();

  EXPECT_TRUE(t.board.ready);
  EXPECT_TRUE(RealtekBoardChecked());
  EXPECT_EQ(emulated.Count("dump\t"), 1);
  EXPECT_EQ(emulated.Count("program\t"), c.programRuns);
  EXPECT_EQ(emulated.Count("Initialize"), 1);
  EXPECT_EQ(ReadsCheckBlock(emulated), c.readsBlock);
  EXPECT_EQ(BoardAddressesRead(*t.board.paramTable), c.addresses);
  const std::vector<std::string> reports = t.Reports();
  if (*c.report) {
    EXPECT_EQ(reports, std::vector<std::string>{c.report});
  } else {
    EXPECT_TRUE(reports.empty()) << reports.front();
  }
  EXPECT_EQ(t.CountNoTransportNotices(), 1);  // no module transport on this platform without an endpoint
  for (const char* line : c.logged) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  // A board that never answers is given the whole second, a slow one its delay. (The
  // tools' start-up time, seconds under Wine, leaves no upper bound worth testing.)
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  if (std::string(c.report) == "Board is not running Quillon software.") {
    EXPECT_GE(ms, 1000);
  }
  if (std::string(c.faults).rfind("slow=", 0) == 0) {
    EXPECT_GE(ms, 300);
  }
  t.Free();
  EXPECT_EQ(emulated.Count("Free"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Realtek, BoardCheck,
    ::testing::Values(
        FirmwareCase{"CurrentFirmwareIsTakenFromTheDump", "1.1.19.8", "1.1.19.8", "", 0, false, 69, "",
                     {"Loading RTKUSB32.dll...\n", "Reading firmware check-id and its version...\n",
                      "Checking if Quillon software is running on the board...\n", "Software version: 1.1.19.8\n",
                      "Reading parameter addresses via RTKUSB...\n"}},
        // The dumped block is cleared after programming: the programmed board's own
        // block is read and judged.
        FirmwareCase{"Revision18IsReprogrammedAndReadAgain", "1.1.18.0", "1.1.19.8", "", 1, true, 69, "",
                     {"Incorrect firmware or its version, re-programming...\n", "Software version: 1.1.19.8\n"}},
        FirmwareCase{"OlderSoftwarePublishesFewerAddresses", "1.1.18.0", "1.1.18.0", "", 1, true, 20, "",
                     {"Software version: 1.1.18.0\n", "Version of parameter #20 is not supported.\n"}},
        FirmwareCase{"NewerBuildIsIncompatible", "1.1.19.9", "1.1.19.9", "", 0, false, 0,
                     "Board is running incompatible version of Quillon software: 1.1.19.9. Failed to re-program to "
                     "version 1.1.19.8.",
                     {"Software version: 1.1.19.9\n"}},
        FirmwareCase{"BoardThatNeverAnswersIsGivenUpAfterOneSecond", "1.1.19.8", "1.1.19.8", "silent", 1, true, 0,
                     "Board is not running Quillon software.", {"Failed.\n"}},
        FirmwareCase{"SlowSoftwareIsPolledUntilItAnswers", "none", "1.1.19.8", "slow=300", 1, true, 69, "", {}},
        FirmwareCase{"ShortDumpLeavesTheRestClearedAndReprograms", "1.1.19.8", "1.1.19.8", "dump-bytes=8", 1, true,
                     69, "", {"Incorrect firmware or its version, re-programming...\n"}},
        FirmwareCase{"MissingBoardMemoryIsCreatedByProgramming", "", "1.1.19.8", "", 1, true, 69, "",
                     {"Filed to open "}}),
    [](const ::testing::TestParamInfo<FirmwareCase>& info) { return std::string(info.param.name); });

// A folder without the board tools: the dump tool that cannot be started is named, the
// board counts as wrongly programmed, the programming tool that cannot be started is
// named too, and the programming step still ends with "Done.".
TEST(RealtekFirmwareCheck, ToolsThatCannotBeStartedAreNamedAndProgrammingEndsWithDone) {
  TempDir empty;
  const std::wstring directory = platform::Utf8ToWide(empty.path() + "/");
  ParamTable table;
  CTraceFuncCallTarget trace;
  DBG_TRACE_SetName(&trace, L"ZELKAV");
  trace.enabled = true;
  ::testing::internal::CaptureStderr();
  RunFirmwareCheck(table, directory, &trace);
  const std::string log = ::testing::internal::GetCapturedStderr();
  const char* const lines[] = {"Reading firmware check-id and its version...\n", "Filed to execute '", "RTKUSB_dump.exe",
                               "Incorrect firmware or its version, re-programming...\n", "Filed to execute '",
                               "HIFI2_program.bat' with command line arguments ''.\n", "Done.\n"};
  size_t at = 0;
  for (const char* line : lines) {
    at = log.find(line, at);
    ASSERT_NE(at, std::string::npos) << "missing, or out of order: " << line << "\n" << log;
  }
  EXPECT_EQ(table.checkWord0, 0u) << "the block stays cleared";
}

TEST(RealtekBoard, FailedInitializeEndsSetupWithoutThreadUntilTheBoardWasChecked) {
  EmulatedBoard emulated("1.1.19.8", "1.1.19.8", "init-fails");
  TestBoard t(kPlatformRtkUsb);
  t.Initialize(nullptr, 2);
  EXPECT_FALSE(t.board.ready);
  EXPECT_FALSE(RealtekBoardChecked());
  EXPECT_EQ(t.CountNoTransportNotices(), 1);
  ASSERT_EQ(t.Reports().size(), 1u);
  EXPECT_EQ(t.Reports()[0].rfind("Failed to initialize communication channel with HiFi2 hardware. Check if board is "
                                 "connected and not in use by other application. Error code: ",
                                 0),
            0u);
  t.Free();
  EXPECT_EQ(emulated.Count("Free"), 1);

  // Once the board was checked, a failing RTKUSB_Initialize no longer stops a graph.
  emulated.SetFaults("");
  TestBoard first(kPlatformRtkUsb);
  first.Initialize(nullptr, 2);
  ASSERT_TRUE(RealtekBoardChecked());
  emulated.SetFaults("init-fails");
  TestBoard second(kPlatformRtkUsb);
  second.Initialize(nullptr, 2);
  EXPECT_TRUE(second.board.ready);
  EXPECT_TRUE(second.Reports().empty());
}

TEST(RealtekBoard, SecondGraphSkipsTheChecksAndSharesTheFirstGraphsAddresses) {
  EmulatedBoard emulated;
  TestBoard first(kPlatformRtkUsb);
  TestBoard second(kPlatformRtkUsb);
  delete second.board.paramTable;
  second.board.paramTable = first.board.paramTable;  // the process-wide table of the product
  first.Initialize(nullptr, 2);
  const std::vector<uint32_t> addresses(first.board.paramTable->addresses.begin(),
                                        first.board.paramTable->addresses.end());
  second.Initialize(nullptr, 2);
  EXPECT_TRUE(second.board.ready);
  EXPECT_EQ(emulated.Count("dump\t"), 1);
  EXPECT_EQ(emulated.Count("program\t"), 0);
  EXPECT_EQ(emulated.Count("Initialize"), 2);
  EXPECT_EQ(std::vector<uint32_t>(second.board.paramTable->addresses.begin(), second.board.paramTable->addresses.end()),
            addresses);
  EXPECT_EQ(BoardAddressesRead(*second.board.paramTable), 69);
  second.Free();
  second.board.paramTable = nullptr;
  first.Free();
  EXPECT_EQ(emulated.Count("Free"), 2);
}

TEST(RealtekBoard, StaleDumpToolIsEndedBeforeTheNewDump) {
  EmulatedBoard emulated;
  std::unique_ptr<ChildProcess> stale;
  {
    ScopedEnv hang("ZQ_RTKUSB_FAULTS", "dump-hangs");
    stale = std::make_unique<ChildProcess>(BinDir() + "/RTKUSB_dump.exe",
                                           std::vector<std::string>{"r", "stale.bin", "0x5FFCB440", "10"});
  }
  ASSERT_TRUE(stale->started());
  // The stale tool has recorded its start and now hangs.
  for (int i = 0; i < 500 && emulated.Count("dump\t") == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(stale->Wait(0), -1) << "the stale dump tool must still be running";

  TestBoard t(kPlatformRtkUsb);
  t.Initialize(nullptr, 2);
  EXPECT_NE(stale->Wait(5000), -1) << "the stale dump tool was not ended";
  EXPECT_EQ(emulated.Count("dump\t"), 2);
  EXPECT_EQ(emulated.Count("program\t"), 0);
  EXPECT_EQ(BoardAddressesRead(*t.board.paramTable), 69);
}

TEST(RealtekBoard, ReleaseCallsRtkUsbFreeAndLogsIt) {
  EmulatedBoard emulated;
  TestBoard t(kPlatformRtkUsb, /*logging=*/true);
  t.Initialize(nullptr, 2);
  ::testing::internal::CaptureStderr();
  t.Free();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Calling _RTKUSB_Free()...\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("_RTKUSB_Free == NULL"), std::string::npos);
  EXPECT_EQ(emulated.Count("Free"), 1);
}

// A board whose table names an address outside its memory: the address is taken as
// published, the write to it reaches the board's library and is dropped there.
TEST(RealtekBoard, TableEntryOutsideTheBoardMemoryIsWrittenToNothing) {
  EmulatedBoard emulated;
  const uint32_t outside = 0x10000000;
  ASSERT_TRUE(rtkusb::WriteBoard(kBoardAddressTableAddress, &outside, sizeof outside));  // parameter 0
  TestBoard t(kPlatformRtkUsb);
  t.Initialize(nullptr, 2);
  ASSERT_TRUE(t.board.ready);
  EXPECT_EQ(t.board.paramTable->AddressOf(0), outside);
  t.Write(0, {1});
  ASSERT_TRUE(HiFi2_Board_WaitSent(&t.board, 5.0f));
  t.Free();
  EXPECT_EQ(emulated.Count("WriteUInt32 0x10000000 0x1"), 1);
  EXPECT_EQ(std::filesystem::file_size(emulated.file()), sizeof(rtkusb::BoardHeader) + rtkusb::kWindowSize);
}

// The emulated board itself: bad addresses, a damaged memory file and a lock held by
// someone else have a defined outcome and never touch anything outside the memory.
TEST(EmulatedBoardMemory, FaultsHaveDefinedOutcomes) {
  EmulatedBoard emulated;
  TestBoard t(kPlatformRtkUsb);
  t.Initialize(nullptr, 2);
  ASSERT_TRUE(t.board.ready);
  BoardRuntime& runtime = *t.board.runtime;

  // Outside the board memory: the read fills nothing, the write is dropped.
  uint32_t word = 0xAAAAAAAA;
  runtime.rtkUsbReadUInt32(0x10000000, &word);
  EXPECT_EQ(word, 0xAAAAAAAAu);
  runtime.rtkUsbWriteUInt32(0x10000000, 1);
  runtime.rtkUsbWriteUInt32(rtkusb::kWindowBase + rtkusb::kWindowSize - 2, 1);  // straddles the end
  const auto size = std::filesystem::file_size(emulated.file());
  EXPECT_EQ(size, sizeof(rtkusb::BoardHeader) + rtkusb::kWindowSize);

  // A lock held elsewhere: the access gives up after its bounded wait.
  const uint32_t gain = rtkusb::FieldAddress(44);
  rtkusb::WithBoard(true, [&](rtkusb::BoardAccess&) {
    word = 0xAAAAAAAA;
    runtime.rtkUsbReadUInt32(kSoftwareCheckAddress, &word);
    runtime.rtkUsbWriteUInt32(rtkusb::kWindowBase, 7);
    return true;
  });
  EXPECT_EQ(word, 0xAAAAAAAAu);
  uint32_t unchanged = 1;
  ASSERT_TRUE(rtkusb::ReadBoard(rtkusb::kWindowBase, &unchanged, 4));
  EXPECT_EQ(unchanged, 0u);
  runtime.rtkUsbReadUInt32(kSoftwareCheckAddress, &word);
  EXPECT_EQ(word, kExpectedCheckWord0);
  runtime.rtkUsbWriteUInt32(gain, 0x08000000);
  uint32_t stored = 0;
  ASSERT_TRUE(rtkusb::ReadBoard(gain, &stored, 4));
  EXPECT_EQ(stored, 0x08000000u);

  // A memory file cut short is no board: reads fail, RTKUSB_Initialize says no; the
  // programming tool's power-up repairs it.
  std::filesystem::resize_file(emulated.file(), 100);
  EXPECT_FALSE(rtkusb::ReadBoard(kSoftwareCheckAddress, &word, 4));
  int32_t (*initialize)() = runtime.rtkUsbInitialize;
  EXPECT_EQ(initialize(), 0);
  EXPECT_TRUE(rtkusb::PowerUpBoard());
  EXPECT_EQ(std::filesystem::file_size(emulated.file()), size);
  t.Free();
}

}  // namespace
}  // namespace zq::test
