#pragma once
// The firmware check, run before the board is opened: the dump tool copies the
// software check block into a file, and the board is re-programmed when the block
// does not show our software at the current revision.
#include <cstdint>
#include <string>

#include "boardlink/realtek_board_layout.h"

namespace zq {

struct DBG_TRACE;
struct ParamTable;

// Fills the head of `table` (check words, version) from the dump; re-programs the
// board when it is wrong, after which the head is cleared again. `programDirectory`
// is the host program's folder, ending with its separator.
void RunFirmwareCheck(ParamTable& table, const std::wstring& programDirectory, DBG_TRACE* trace);

// The table's head (check words, packed version, version bytes) from the board's
// 16-byte block, byte for byte; and cleared.
void StoreSoftwareCheckBlock(ParamTable& table, const uint8_t (&block)[kSoftwareCheckBytes]);
void ClearSoftwareCheckBlock(ParamTable& table);

}  // namespace zq
