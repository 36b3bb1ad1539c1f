// The Realtek board on platform 0: its library, the firmware check with the board's
// tools, RTKUSB_Initialize, and the board software check that reads the parameter
// addresses into the process-wide table.
#include "boardlink/realtek_board_link.h"

#include <atomic>
#include <cstring>
#include <string>

#include "boardlink/board_runtime.h"
#include "boardlink/hifi2_board.h"
#include "boardlink/param_table.h"
#include "boardlink/realtek_board_layout.h"
#include "boardlink/realtek_firmware_check.h"
#include "diag/trace_target.h"
#include "platform/clock.h"
#include "platform/dynamic_library.h"
#include "platform/processes.h"

namespace zq {
namespace {

constexpr uint32_t kBoardAnswerWaitMs = 1000;
// The board is asked again after this pause rather than in a tight loop.
constexpr uint32_t kBoardPollPauseMs = 5;

// Set once the board software check ran to an end in this process; never cleared.
std::atomic<bool> g_boardChecked{false};

template <typename Fn>
Fn Resolve(platform::LibraryHandle library, const char* name) {
  return reinterpret_cast<Fn>(platform::FindSymbol(library, name));
}

void ResolveEntryPoints(BoardRuntime& runtime) {
  platform::LibraryHandle library = runtime.rtkUsbLibrary;
  runtime.rtkUsbInitialize = Resolve<RtkUsbInitializeFn>(library, "RTKUSB_Initialize");
  runtime.rtkUsbFree = Resolve<RtkUsbFreeFn>(library, "RTKUSB_Free");
  runtime.rtkUsbWriteUInt16 = Resolve<RtkUsbWriteUInt16Fn>(library, "RTKUSB_WriteUInt16");
  runtime.rtkUsbReadUInt16 = Resolve<RtkUsbReadUInt16Fn>(library, "RTKUSB_ReadUInt16");
  runtime.rtkUsbReadUInt32 = Resolve<RtkUsbReadUInt32Fn>(library, "RTKUSB_ReadUInt32");
  runtime.rtkUsbWriteUInt32 = Resolve<RtkUsbWriteUInt32Fn>(library, "RTKUSB_WriteUInt32");
}

bool HasExpectedCheckWords(const ParamTable& table) {
  return table.checkWord0 == kExpectedCheckWord0 && table.checkWord1 == kExpectedCheckWord1;
}

void ReadSoftwareCheckBlock(ParamTable& table, RtkUsbReadUInt32Fn read) {
  uint32_t words[4] = {};
  for (uint32_t i = 0; i < 4; ++i) read(kSoftwareCheckAddress + 4 * i, &words[i]);
  uint8_t block[kSoftwareCheckBytes];
  std::memcpy(block, words, sizeof block);
  StoreSoftwareCheckBlock(table, block);
}

// Polls until the check words show, for at most 1000 ms. The first test takes the
// head as it is: the dumped block when the firmware check found it right.
bool WaitForBoardSoftware(ParamTable& table, RtkUsbReadUInt32Fn read) {
  const uint32_t start = platform::TickCount();
  for (;;) {
    if (HasExpectedCheckWords(table)) return true;
    // Without its read entry the board can never answer.
    if (!read || platform::TickCount() - start >= kBoardAnswerWaitMs) return false;
    ReadSoftwareCheckBlock(table, read);
    if (!HasExpectedCheckWords(table)) platform::SleepMs(kBoardPollPauseMs);
  }
}

// One board word per supported parameter, packed in catalogue order.
void ReadBoardAddresses(ParamTable& table, RtkUsbReadUInt32Fn read, DBG_TRACE* trace) {
  uint32_t k = 0;
  for (int32_t i = 0; i < kParamCount; ++i) {
    if (!IsParamSupported(table, i, table.version, trace)) continue;
    uint32_t address = 0;
    if (read) read(kBoardAddressTableAddress + 4 * k, &address);
    table.addresses[i] = address;
    ++k;
  }
}

}  // namespace

bool OpenRealtekBoard(HiFi2Board& board, BoardRuntime& runtime, DBG_TRACE* trace, const HostReporter& reporter) {
  ZQ_TRACE(trace, L"Loading RTKUSB32.dll...\n");
  runtime.rtkUsbLibrary = platform::LoadLibraryByName(kBoardLibraryName);
  const uint32_t loadError = platform::LastError();
  // Neither this library nor the board's is ever unloaded from here on.
  platform::PinModuleOfAddress(reinterpret_cast<const void*>(&OpenRealtekBoard));
  if (!runtime.rtkUsbLibrary) {
    reporter.Report("Failed to access HiFi2 hardware. Check if board is connected and NI-VISA driver is installed. "
                    "Error code: %i",
                    static_cast<int32_t>(loadError));
    return false;
  }
  ResolveEntryPoints(runtime);
  std::wstring directory;
  // Without the program's folder the tools cannot be found; the check then reports
  // them as not started.
  platform::HostProgramDirectory(&directory);

  const bool checked = g_boardChecked.load();
  if (!checked) RunFirmwareCheck(*board.paramTable, directory, trace);
  const int32_t opened = runtime.rtkUsbInitialize ? runtime.rtkUsbInitialize() : 0;
  if (opened == 0 && !checked) {
    // Left silent (apart from the no-transport notice) this would not say why the
    // board link has no thread.
    reporter.Report("Failed to initialize communication channel with HiFi2 hardware. Check if board is connected "
                    "and not in use by other application. Error code: %i",
                    static_cast<int32_t>(platform::LastError()));
    return false;
  }
  return true;
}

void ReadRealtekBoardAddresses(HiFi2Board& board, BoardRuntime& runtime, DBG_TRACE* trace,
                               const HostReporter& reporter) {
  ParamTable& table = *board.paramTable;
  ZQ_TRACE(trace, L"Checking if Quillon software is running on the board...\n");
  if (WaitForBoardSoftware(table, runtime.rtkUsbReadUInt32)) {
    const uint8_t* v = table.versionBytes;
    ZQ_TRACE(trace, L"Done.\n");
    ZQ_TRACE(trace, L"Software version: %i.%i.%i.%i\n", v[0], v[1], v[2], v[3]);
    ZQ_TRACE(trace, L"Reading parameter addresses via RTKUSB...\n");
    if (IsSupportedBoardVersion(table.versionBytes)) {
      ReadBoardAddresses(table, runtime.rtkUsbReadUInt32, trace);
    } else {
      const uint8_t* n = kBoardNewestVersion;
      reporter.Report("Board is running incompatible version of Quillon software: %i.%i.%i.%i. Failed to re-program "
                      "to version %i.%i.%i.%i.",
                      v[0], v[1], v[2], v[3], n[0], n[1], n[2], n[3]);
    }
  } else {
    ZQ_TRACE(trace, L"Failed.\n");
    reporter.Report("Board is not running Quillon software.");
  }
  g_boardChecked.store(true);
}

bool RealtekBoardChecked() { return g_boardChecked.load(); }

void ForgetRealtekBoardCheck() {
  g_boardChecked.store(false);
  ParamTable& table = LibraryParamTable();
  ClearSoftwareCheckBlock(table);
  table.version = 0;
  table.ClearAddresses();
}

}  // namespace zq
