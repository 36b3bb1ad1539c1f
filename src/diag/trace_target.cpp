#include "diag/trace_target.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cwchar>
#include <string_view>

#include "diag/system_info.h"
#include "diag/wide_format.h"
#include "platform/debug_output.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/threading.h"

namespace zq {
namespace {

std::atomic<int32_t> g_instanceCounter{0};

constexpr uint32_t kProductLite = 0xBD;
constexpr int kLogPipeInstances = 10;

// "%s[%i:%i]: %s": module name, instance number, calling thread, indentation. Every
// line written takes it, the drop notice too.
size_t FormatLinePrefix(const DBG_TRACE* trace, wchar_t* out) {
  return FormatWide(out, kTraceLineCapacity, L"%s[%i:%i]: %s", trace->moduleName, trace->instanceNumber,
                    static_cast<int32_t>(platform::CurrentThreadId()), trace->indentText);
}

// Appends `text` as UTF-16, at most kTraceLineCapacity units as a line always had on
// the pipe, and its zero unit to units[*count], within `capacity`.
void AppendPipeLine(std::wstring_view text, char16_t* units, size_t capacity, size_t* count) {
  const size_t room = std::min(kTraceLineCapacity, capacity - *count - 1);
  const size_t written = platform::WideToUtf16(text, units + *count, room);
  units[*count + written] = u'\0';
  *count += written + 1;
}

// The viewer may stall (a paused console, a debugger) or read slowly; the caller is a
// host's control thread and must not wait on it. A line the viewer does not take in
// time is dropped and counted, and the next line that gets through is preceded by a
// line saying how many were lost, in the same write, so the viewer gets both or neither.
void WriteLineToPipe(DBG_TRACE* trace, std::wstring_view line) {
  std::atomic_ref<uint32_t> dropped(trace->droppedLines);
  const uint32_t lost = dropped.load();
  const int waitMs = lost ? 0 : kLogPipeWaitMs;
  if (trace->cutLineCloser) {
    static constexpr uint8_t kZeros[3] = {};
    if (platform::WritePipeWithin(trace->logPipe, kZeros, trace->cutLineCloser, waitMs).outcome !=
        platform::PipeWriteOutcome::kWritten) {
      dropped.fetch_add(1);
      return;
    }
    trace->cutLineCloser = 0;
  }

  char16_t units[2 * kTraceLineCapacity + 2];
  size_t count = 0;
  if (lost) {
    wchar_t notice[kTraceLineCapacity];
    const size_t prefix = FormatLinePrefix(trace, notice);
    const size_t length =
        prefix + FormatWide(notice + prefix, kTraceLineCapacity - prefix,
                            L"%u log lines dropped: the log viewer did not read them in time.\n", lost);
    AppendPipeLine(std::wstring_view(notice, length), units, sizeof units / sizeof units[0], &count);
  }
  AppendPipeLine(line, units, sizeof units / sizeof units[0], &count);

  const platform::PipeWriteResult result = platform::WritePipeWithin(trace->logPipe, units, 2 * count, waitMs);
  switch (result.outcome) {
    case platform::PipeWriteOutcome::kWritten:
      dropped.fetch_sub(lost);
      break;
    case platform::PipeWriteOutcome::kNotTaken:
      dropped.fetch_add(1);
      // The viewer holds the head of a line: end it (odd bytes complete a unit first).
      if (result.taken > 0) trace->cutLineCloser = result.taken % 2 ? 3 : 2;
      break;
    case platform::PipeWriteOutcome::kFailed:
      break;  // a viewer that went away: every later line tries again, none is counted
  }
}

}  // namespace

void LogPipeName(int instance, wchar_t* out, size_t capacity) {
  FormatWide(out, capacity, L"\\\\.\\pipe\\{68327F92-4C65-4484-860D-DA80B61FCDBA}.Quillon_Log_%i", instance);
}

void DBG_TRACE_SetName(DBG_TRACE* trace, const wchar_t* name) {
  if (!trace) return;
  if (trace->instanceNumber == 0) trace->instanceNumber = ++g_instanceCounter;
  std::wcsncpy(trace->moduleName, name ? name : L"", kTraceModuleNameCapacity - 1);
  trace->moduleName[kTraceModuleNameCapacity - 1] = L'\0';
}

bool DBG_TRACE_ConnectLogSink(DBG_TRACE* trace, const wchar_t* keyName, const wchar_t* valueName) {
  if (!trace) return false;
  bool result = false;
  if (!trace->logPipe) {
    for (int i = 0; i < kLogPipeInstances; ++i) {
      wchar_t pipeName[128];
      LogPipeName(i, pipeName, 128);
      trace->logPipe = platform::OpenPipe(pipeName);
      if (trace->logPipe) {
        result = true;
        break;
      }
    }
  }

  platform::WindowsVersionInfo version{};
  uint32_t productType = 0;
  DBG_TRACE_GetSystemInfo(nullptr, &version, &productType);
  if (productType == kProductLite) return result;

  wchar_t keyPath[256];
  FormatWide(keyPath, 256, L"Software\\Quillon\\Logging\\%s", keyName ? keyName : L"");
  platform::RegistryKey key = nullptr;
  if (platform::OpenRegistryKey(platform::LocalMachineKey(), keyPath, platform::reg::kRead | platform::reg::kWow64_64Key,
                                &key) == platform::reg::kSuccess) {
    uint32_t value = 0;
    uint32_t size = sizeof value;
    if (platform::QueryRegistryValue(key, valueName, nullptr, &value, &size) == platform::reg::kSuccess && value != 0) {
      result = true;
    }
    platform::CloseRegistryKey(key);
  }
  return result;
}

void DBG_TRACE_Print(DBG_TRACE* trace, const wchar_t* format, ...) {
  if (!trace) return;
  wchar_t message[kTraceLineCapacity];
  va_list args;
  va_start(args, format);
  bool cut = false;
  const size_t messageLength = FormatWideV(message, kTraceLineCapacity, format, args, &cut);
  va_end(args);

  wchar_t line[kTraceLineCapacity];
  size_t length = FormatLinePrefix(trace, line);
  const size_t room = kTraceLineCapacity - 1 - length;
  const size_t copied = messageLength < room ? messageLength : room;
  std::wmemcpy(line + length, message, copied);
  length += copied;
  // A line cut at the buffer's end still ends with a line break, so that the viewer
  // and the debugger keep seeing one line per message.
  if ((cut || copied < messageLength) && length > 0) line[length - 1] = L'\n';
  line[length] = L'\0';

  platform::WriteDebugOutput(line);
  if (trace->logPipe) WriteLineToPipe(trace, std::wstring_view(line, length));
}

void DBG_TRACE_CloseLogSink(DBG_TRACE* trace) {
  if (!trace || !trace->logPipe) return;
  platform::ClosePipe(trace->logPipe);
  trace->logPipe = nullptr;
}

}  // namespace zq
