#pragma once
// Trace targets: where the library's diagnostic lines go (debugger output and, when a
// log viewer serves it, the log pipe).
#include <cstdint>

#include "diag/host_notification.h"
#include "platform/log_pipe.h"

namespace zq {

constexpr int32_t kTraceIndentCapacity = 1024;
constexpr int32_t kTraceMaxIndent = kTraceIndentCapacity - 1;
constexpr int32_t kTraceModuleNameCapacity = 256;
constexpr size_t kTraceLineCapacity = 4096;
// How long a line may wait for the log viewer to take it before it is dropped. While
// lines are being dropped each later one is tried once without waiting, so a viewer
// that stopped reading costs the caller this wait once, not once per line.
constexpr int kLogPipeWaitMs = 5;

struct DBG_TRACE {
  void* hostContext;
  HostCallbackRoutine hostRoutine;
  int32_t instanceNumber;
  int32_t indentLevel;
  wchar_t indentText[kTraceIndentCapacity];
  wchar_t moduleName[kTraceModuleNameCapacity];
  platform::PipeHandle logPipe;
  bool enabled;
  // Lines the log viewer did not take in time since the last one it took; the next
  // line that gets through is preceded by one line with this count.
  uint32_t droppedLines;
  // Zero bytes still owed to a line the viewer took only the head of (Windows: a
  // write cancelled while being read): they end that line before the next one.
  uint32_t cutLineCloser;
};

class CTraceFuncCallTarget : public DBG_TRACE {
 public:
  CTraceFuncCallTarget() : DBG_TRACE{} {}
  virtual ~CTraceFuncCallTarget() = default;
  CTraceFuncCallTarget(const CTraceFuncCallTarget&) = delete;
  CTraceFuncCallTarget& operator=(const CTraceFuncCallTarget&) = delete;
};

inline bool DBG_TRACE_IsOn(const DBG_TRACE* trace) { return trace && trace->enabled; }

void DBG_TRACE_SetName(DBG_TRACE* trace, const wchar_t* name);
bool DBG_TRACE_ConnectLogSink(DBG_TRACE* trace, const wchar_t* keyName, const wchar_t* valueName);
// Writes one line; does not test the enabled flag (call sites do, see ZQ_TRACE).
void DBG_TRACE_Print(DBG_TRACE* trace, const wchar_t* format, ...);
void DBG_TRACE_CloseLogSink(DBG_TRACE* trace);

// The pipe name of log viewer instance `instance` (0 to 9).
void LogPipeName(int instance, wchar_t* out, size_t capacity);

}  // namespace zq

// Prints a line only when the trace is present and enabled.
#define ZQ_TRACE(trace, ...)                                     \
  do {                                                           \
    if (::zq::DBG_TRACE_IsOn(trace)) ::zq::DBG_TRACE_Print((trace), __VA_ARGS__); \
  } while (0)
