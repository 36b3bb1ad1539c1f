#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include "platform/installer_shell.h"

namespace zq::platform::installer_shell {
namespace {
// The installer's own path buffer: a longer path is cut by the system and would
// name the wrong folder, so it is refused.
constexpr DWORD kModulePathCapacity = 520;
}  // namespace

bool GetWindowsDirectoryPath(std::wstring* path) {
  wchar_t folder[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, folder, CSIDL_WINDOWS, FALSE)) return false;
  *path = folder;
  return true;
}

bool GetProgramDirectory(std::wstring* path) {
  wchar_t module[kModulePathCapacity] = {};
  const DWORD length = GetModuleFileNameW(nullptr, module, kModulePathCapacity);
  if (length == 0 || length >= kModulePathCapacity) return false;
  PathRemoveFileSpecW(module);
  *path = module;
  return true;
}

bool FileExists(const std::wstring& path) { return PathFileExistsW(path.c_str()) != FALSE; }

bool CopyFileIfAbsent(const std::wstring& source, const std::wstring& target) {
  return CopyFileW(source.c_str(), target.c_str(), TRUE) != FALSE;
}

bool IsWindows64Bit() {
#if defined(_WIN64)
  return true;  // a 64-bit process runs only on a 64-bit Windows
#else
  using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE, PBOOL);
  HMODULE kernel = GetModuleHandleW(L"kernel32");
  FARPROC address = kernel ? GetProcAddress(kernel, "IsWow64Process") : nullptr;
  if (!address) return false;  // systems without the routine are 32-bit
  const auto isWow64Process = reinterpret_cast<IsWow64ProcessFunction>(reinterpret_cast<void*>(address));
  BOOL wow64 = FALSE;
  return isWow64Process(GetCurrentProcess(), &wow64) && wow64;
#endif
}

bool StartProgram(const std::wstring& commandLine, const std::wstring& workingDirectory) {
  std::wstring line = commandLine;  // CreateProcessW may write into its command line
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, workingDirectory.c_str(),
                      &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

std::wstring WidenSystemText(const char* text) {
  if (!text || !*text) return {};
  const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (length <= 1) return {};
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
  wide.resize(static_cast<size_t>(length - 1));
  return wide;
}

}  // namespace zq::platform::installer_shell
