/*
 * Small wrappers for locating the host program, running and ending other programs, and reading or
 * deleting files. The functions share no state and need no order of calls; each process or file
 * handle is closed before its function returns. System failures come back as false, as a zero
 * count or as -1.
 */
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>

#include <cstdlib>
#include <string>

#include "platform/processes.h"

namespace zq::platform {
namespace {

constexpr DWORD kMaxProcessIds = 2048;
constexpr DWORD kImagePathCapacity = 520;

// The size test must come first: sizes are unsigned, so a tail longer than the text would wrap the
// start position. Case counts in the comparison.
bool EndsWith(const std::wstring& text, const std::wstring& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

bool HostProgramDirectory(std::wstring* directory) {
  wchar_t path[kImagePathCapacity] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, kImagePathCapacity);
  if (length == 0 || length >= kImagePathCapacity) return false;  // a cut path names the wrong folder
  wchar_t drive[_MAX_DRIVE] = {};
  wchar_t folder[kImagePathCapacity] = {};
  if (_wsplitpath_s(path, drive, _MAX_DRIVE, folder, kImagePathCapacity, nullptr, 0, nullptr, 0) != 0) return false;
  *directory = std::wstring(drive) + folder;
  return true;
}

bool OpenProgramAndWait(const std::wstring& file, const std::wstring& parameters, const std::wstring& directory,
                        ProgramWindow window) {
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.lpParameters = parameters.c_str();
  info.lpDirectory = directory.c_str();
  info.nShow = window == ProgramWindow::Hidden ? SW_HIDE : SW_RESTORE;
  if (!ShellExecuteExW(&info)) return false;
  // A document opened in a program already running gives no process to wait for.
  if (info.hProcess) {
    WaitForSingleObject(info.hProcess, INFINITE);
    CloseHandle(info.hProcess);
  }
  return true;
}

int32_t TerminateProcessesByName(const std::wstring& name) {
  // Each path ends with the empty string, so an empty name would match every process.
  if (name.empty()) return 0;
  DWORD ids[kMaxProcessIds];
  DWORD bytes = 0;
  if (!EnumProcesses(ids, sizeof ids, &bytes)) return 0;
  const DWORD self = GetCurrentProcessId();
  int32_t ended = 0;
  for (DWORD i = 0; i < bytes / sizeof(DWORD); ++i) {
    if (ids[i] == self) continue;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, ids[i]);
    if (!process) continue;
    wchar_t image[kImagePathCapacity] = {};
    DWORD length = kImagePathCapacity;
    if (QueryFullProcessImageNameW(process, 0, image, &length) && EndsWith(std::wstring(image, length), name) &&
        TerminateProcess(process, 0)) {
      ++ended;
    }
    CloseHandle(process);
  }
  return ended;
}

int64_t ReadFileHead(const std::wstring& path, void* buffer, size_t capacity) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  size_t done = 0;
  while (done < capacity) {
    DWORD read = 0;
    // ReadFile takes a 32-bit count, so a large buffer is filled in pieces: 0x18000000 bytes are
    // asked for as 0x10000000, then 0x08000000.
    const DWORD want = static_cast<DWORD>(capacity - done > 0x10000000 ? 0x10000000 : capacity - done);
    // An error part way ends the loop like the end of the file, and the caller gets the bytes read
    // so far; -1 means only that the file did not open.
    if (!ReadFile(file, static_cast<char*>(buffer) + done, want, &read, nullptr) || read == 0) break;
    done += read;
  }
  CloseHandle(file);
  return static_cast<int64_t>(done);
}

bool RemoveFileAt(const std::wstring& path) {
  // A file that is already gone counts as removed.
  return DeleteFileW(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

}  // namespace zq::platform
