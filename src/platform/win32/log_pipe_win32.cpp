#include <windows.h>

#include "platform/log_pipe.h"
#include "platform/text.h"

namespace zq::platform {

// The pipe name is the path itself on Windows.
std::string PipeSocketPath(const wchar_t* pipeName) { return WideToUtf8(pipeName ? pipeName : L""); }

PipeHandle OpenPipe(const wchar_t* pipeName) {
  // Identification level only: whoever serves the pipe may learn who we are but may
  // not act as the host process (which may run under a service account).
  const DWORD flags = SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;
  HANDLE pipe = CreateFileW(pipeName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, flags, nullptr);
  return pipe == INVALID_HANDLE_VALUE ? nullptr : pipe;
}

bool WritePipe(PipeHandle pipe, const void* data, size_t size) {
  if (!pipe || size > MAXDWORD) return false;
  DWORD written = 0;
  return WriteFile(pipe, data, static_cast<DWORD>(size), &written, nullptr) && written == size;
}

void ClosePipe(PipeHandle pipe) {
  if (pipe) CloseHandle(pipe);
}

}  // namespace zq::platform
