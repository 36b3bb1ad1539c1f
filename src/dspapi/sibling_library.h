#pragma once
// Binding of the sibling library "ZQCOMN64.dll".
#include "boardlink/hifi2_board.h"

namespace zq {
struct DBG_TRACE;
// Loads the library, resolves its five entry points, initialises it and sets the APO
// type "EFX". A missing library is logged and leaves everything null.
void BindSiblingLibrary(HiFi2Board& board, DBG_TRACE* trace);
// Frees the sibling's handle and unloads the library.
void ReleaseSiblingLibrary(HiFi2Board& board);
}  // namespace zq
