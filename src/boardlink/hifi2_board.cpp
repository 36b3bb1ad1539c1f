// The board link as far as a graph needs it before the parameterization thread
// exists: a link that never starts, so writes are dropped and release finds nothing.
#include "boardlink/hifi2_board.h"

#include "diag/trace_scope.h"
#include "platform/text.h"

namespace zq {

void HiFi2_Board_Initialize(HiFi2Board* board, const char* commandLine, HostCallbackRoutine hostCallback,
                            void* hostContext, int32_t hostType, bool loggingEnabled) {
  DBG_TRACE* trace = loggingEnabled ? board->logTarget : nullptr;
  CTraceFuncCall scope(trace, L"HiFi2_Board_Initialize");
  if (DBG_TRACE_IsOn(trace)) {
    const std::wstring line = platform::Utf8ToWide(commandLine ? commandLine : "");
    DBG_TRACE_Print(trace, L"Platform = %i, CommandLine = %s, HostType = %i\n", board->platform,
                    commandLine ? line.c_str() : L"(null)", hostType);
  }
  if (!board->transport && hostCallback) hostCallback(hostContext, -1, -1, nullptr);
}

void HiFi2_Board_Free(HiFi2Board* board, int32_t platform, HostCallbackRoutine, void*, int32_t hostType) {
  DBG_TRACE* trace = board->logTarget;
  CTraceFuncCall scope(trace, L"HiFi2_Board_Free");
  ZQ_TRACE(trace, L"Platform = %i, HostType = %i\n", platform, hostType);
  if (!board->runtime) {
    ZQ_TRACE(trace, L"Not initialized!\n");
    return;
  }
}

void HiFi2_Board_OnIdle(HiFi2Board* board) {
  if (!board->runtime) return;
}

void HiFi2_Board_WriteValue(HiFi2Board* board, int32_t, uint32_t, const wchar_t*, int32_t, int32_t) {
  if (!board->ready) return;
}

void HiFi2_Board_WriteValues(HiFi2Board* board, int32_t, uint32_t, const wchar_t*, const int32_t*, int32_t, int32_t) {
  if (!board->ready) return;
}

}  // namespace zq
