#include <windows.h>

#include "platform/log_pipe.h"
#include "platform/text.h"

namespace zq::platform {

// The pipe name is the path itself on Windows.
std::string PipeSocketPath(const wchar_t* pipeName) { return WideToUtf8(pipeName ? pipeName : L""); }

PipeHandle OpenPipe(const wchar_t* pipeName) {
  // Identification level only: whoever serves the pipe may learn who we are but may
  // not act as the host process (which may run under a service account). Overlapped,
  // so that a write the viewer does not read can be given up on.
  const DWORD flags = SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION | FILE_FLAG_OVERLAPPED;
  HANDLE pipe = CreateFileW(pipeName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, flags, nullptr);
  return pipe == INVALID_HANDLE_VALUE ? nullptr : pipe;
}

PipeWriteResult WritePipeWithin(PipeHandle pipe, const void* data, size_t size, int waitMs) {
  if (!pipe || size > MAXDWORD) return {PipeWriteOutcome::kFailed, 0};
  OVERLAPPED overlapped{};
  overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!overlapped.hEvent) return {PipeWriteOutcome::kFailed, 0};
  PipeWriteResult result{PipeWriteOutcome::kFailed, 0};
  const BOOL started = WriteFile(pipe, data, static_cast<DWORD>(size), nullptr, &overlapped);
  if (started || GetLastError() == ERROR_IO_PENDING) {
    // A write the pipe's buffer cannot hold waits for the reader: give it up after the
    // wait. Once cancelled its result comes at once (taken, cut, or aborted).
    if (!started && WaitForSingleObject(overlapped.hEvent, static_cast<DWORD>(waitMs)) != WAIT_OBJECT_0) {
      CancelIoEx(pipe, &overlapped);
    }
    DWORD written = 0;
    const BOOL done = GetOverlappedResult(pipe, &overlapped, &written, TRUE);
    if (done && written == size) {
      result = {PipeWriteOutcome::kWritten, size};
    } else if (done || GetLastError() == ERROR_OPERATION_ABORTED) {
      result = {PipeWriteOutcome::kNotTaken, written};
    }
  }
  CloseHandle(overlapped.hEvent);
  return result;
}

void ClosePipe(PipeHandle pipe) {
  if (pipe) CloseHandle(pipe);
}

}  // namespace zq::platform
