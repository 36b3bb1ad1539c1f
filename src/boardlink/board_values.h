#pragma once
// The control thread's side of the board link: queueing values for the thread,
// capturing them for the preset-capture host, reading values back, waiting for the
// queue to drain, and the module version query that makes the addresses. Writers by
// ParamId go through param_writer.h, which fills in the catalogue's name, address and
// priority.
#include <cstdint>

#include "boardlink/preset_capture.h"

namespace zq {

struct HiFi2Board;

// Queue values for the DSP (or capture them for the preset-capture host); they do nothing while
// the board link is not running. `address` and `priority` come from the board's
// ParamTable (AddressOf, PriorityOf).
void HiFi2_Board_WriteValue(HiFi2Board* board, int32_t index, uint32_t address, const wchar_t* name, int32_t value,
                            int32_t priority);
void HiFi2_Board_WriteValues(HiFi2Board* board, int32_t index, uint32_t address, const wchar_t* name,
                             const int32_t* values, int32_t count, int32_t priority);
// One value read straight from the DSP module; 0 when it cannot be read.
int32_t HiFi2_Board_ReadValue(HiFi2Board* board, int32_t index, uint32_t address, const wchar_t* name);
// True when the queue is (or becomes) empty within `seconds`; 0 seconds is always false.
bool HiFi2_Board_WaitSent(HiFi2Board* board, float seconds);

// Reads the module version and regenerates the addresses when it is compatible.
// 0 when the module answered, else the transport's code.
int32_t ReadISSTVersion(HiFi2Board* board);

// Always kParamCount; fills that many entries when `entries` is not null.
int32_t HiFi2_Board_GetPresetList(HiFi2Board* board, PresetEntry* entries, int32_t fill);
// Copies the first `count` captured values (clamped to what was captured); returns
// the number of values copied.
int32_t HiFi2_Board_GetPresetValues(HiFi2Board* board, int32_t index, int32_t* destination, int32_t count);

}  // namespace zq
