#pragma once
// What the board link asks of the Realtek board access on platform 0: opening the
// board (loading "RTKUSB32.dll", the firmware check, RTKUSB_Initialize) and reading
// the board's parameter addresses into the process-wide table.
#include "boardlink/host_report.h"

namespace zq {

struct HiFi2Board;
struct BoardRuntime;
struct DBG_TRACE;

// False ends the setup (the caller then sends the no-transport notice); the reports
// of the failure are made inside.
bool OpenRealtekBoard(HiFi2Board& board, BoardRuntime& runtime, DBG_TRACE* trace, const HostReporter& reporter);
// The board software check and the address reading; sets the process-wide board-checked flag.
void ReadRealtekBoardAddresses(HiFi2Board& board, BoardRuntime& runtime, DBG_TRACE* trace, const HostReporter& reporter);
// The board of this process was verified and its addresses are in the process-wide table.
bool RealtekBoardChecked();
// For tests that need a fresh process: the next board link checks the board again.
void ForgetRealtekBoardCheck();

}  // namespace zq
