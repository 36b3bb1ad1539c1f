#pragma once
// The DSP module identifiers of a board link and their registry overrides.
#include "boardlink/hifi2_board.h"

namespace zq {
struct DBG_TRACE;
// Reads "OverrideISSTModuleGUID" and "OverrideACPModuleGUID" under HKLM
// "Software\Quillon\APO" (64-bit view), unless the product type is 189.
void ApplyModuleIdOverrides(HiFi2Board& board, DBG_TRACE* trace);
}  // namespace zq
