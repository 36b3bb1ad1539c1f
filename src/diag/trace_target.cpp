#include "diag/trace_target.h"

#include <atomic>
#include <cstdarg>
#include <cwchar>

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
  size_t length = FormatWide(line, kTraceLineCapacity, L"%s[%i:%i]: %s", trace->moduleName, trace->instanceNumber,
                             static_cast<int32_t>(platform::CurrentThreadId()), trace->indentText);
  const size_t room = kTraceLineCapacity - 1 - length;
  const size_t copied = messageLength < room ? messageLength : room;
  std::wmemcpy(line + length, message, copied);
  length += copied;
  // A line cut at the buffer's end still ends with a line break, so that the viewer
  // and the debugger keep seeing one line per message.
  if ((cut || copied < messageLength) && length > 0) line[length - 1] = L'\n';
  line[length] = L'\0';

  platform::WriteDebugOutput(line);
  if (trace->logPipe) {
    char16_t units[kTraceLineCapacity + 1];
    const size_t count = platform::WideToUtf16(std::wstring_view(line, length), units, kTraceLineCapacity);
    units[count] = u'\0';
    platform::WritePipe(trace->logPipe, units, 2 * count + 2);
  }
}

void DBG_TRACE_CloseLogSink(DBG_TRACE* trace) {
  if (!trace || !trace->logPipe) return;
  platform::ClosePipe(trace->logPipe);
  trace->logPipe = nullptr;
}

}  // namespace zq
