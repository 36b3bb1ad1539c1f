// The Realtek board access is not linked in yet: the board opens without its library,
// so the entry points in the runtime stay null and the thread keeps its register
// shadow and address file without writing to a board. No addresses are read.
#include "boardlink/realtek_board_link.h"

namespace zq {

bool OpenRealtekBoard(HiFi2Board&, BoardRuntime&, DBG_TRACE*, const HostReporter&) { return true; }

void ReadRealtekBoardAddresses(HiFi2Board&, BoardRuntime&, DBG_TRACE*, const HostReporter&) {}

bool RealtekBoardChecked() { return false; }

}  // namespace zq
