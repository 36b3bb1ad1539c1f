#include "dspapi/sibling_library.h"

#include "diag/trace_target.h"
#include "platform/dynamic_library.h"

namespace zq {

void BindSiblingLibrary(HiFi2Board& board, DBG_TRACE* trace) {
  ZQ_TRACE(trace, L"Loading ZQCOMN64.dll ...\n");
  board.siblingLibrary = platform::LoadLibraryByName(L"ZQCOMN64.dll");
  if (!board.siblingLibrary) {
    ZQ_TRACE(trace, L"Failed with error code = %i.\n", static_cast<int32_t>(platform::LastError()));
    return;
  }
  ZQ_TRACE(trace, L"Initializing DLL entry points ...\n");
  auto lib = board.siblingLibrary;
  board.siblingInitialize = reinterpret_cast<ZqApoInitializeFn>(platform::FindSymbol(lib, "ZQAPOCOMAPI_Initialize"));
  board.siblingInitializeEx =
      reinterpret_cast<ZqApoInitializeExFn>(platform::FindSymbol(lib, "ZQAPOCOMAPI_InitializeEx"));
  board.siblingFree = reinterpret_cast<ZqApoFreeFn>(platform::FindSymbol(lib, "ZQAPOCOMAPI_Free"));
  board.siblingSetApoType = reinterpret_cast<ZqApoSetApoTypeFn>(platform::FindSymbol(lib, "ZQAPOCOMAPI_SetAPOType"));
  board.siblingSetUserParameter =
      reinterpret_cast<ZqApoSetUserParameterFn>(platform::FindSymbol(lib, "ZQAPOCOMAPI_SetUserParameter"));
  // An entry point the library lacks is never called.
  if (board.siblingInitialize) board.siblingInstance = board.siblingInitialize(nullptr);
  if (board.siblingSetApoType) board.siblingSetApoType(board.siblingInstance, "EFX");
  ZQ_TRACE(trace, L"Done.\n");
}

void ReleaseSiblingLibrary(HiFi2Board& board) {
  if (board.siblingInstance) {
    if (board.siblingFree) board.siblingFree(board.siblingInstance);
    board.siblingInstance = nullptr;
  }
  if (board.siblingLibrary) {
    platform::UnloadLibrary(board.siblingLibrary);
    board.siblingLibrary = nullptr;
    board.siblingInitialize = nullptr;
    board.siblingInitializeEx = nullptr;
    board.siblingFree = nullptr;
    board.siblingSetApoType = nullptr;
    board.siblingSetUserParameter = nullptr;
  }
}

}  // namespace zq
