#pragma once
// What the installer needs from the shell and the process services: the Windows
// directory, its own folder, a file copy that never overwrites, the Windows bitness
// and starting a program without waiting for it.
//
// POSIX stand-ins: the Windows directory is the folder named by ZQ_WINDOWS_DIR (no
// default, so that nothing is ever written into a system folder by accident); the
// Windows bitness is ZQ_WINDOWS_BITS ("32" or "64"), else that of the machine; a
// command line is split by the Windows rules and its first word started directly.
#include <string>

namespace zq::platform::installer_shell {

// The separator between folder and file names in the paths below.
#if defined(_WIN32)
inline constexpr wchar_t kPathSeparator = L'\\';
#else
inline constexpr wchar_t kPathSeparator = L'/';
#endif

// The Windows directory (the shell's CSIDL_WINDOWS folder); false when unknown.
bool GetWindowsDirectoryPath(std::wstring* path);

// The folder of the running executable, without a trailing separator; false when
// the path cannot be read whole.
bool GetProgramDirectory(std::wstring* path);

// True when a file or folder exists at `path`.
bool FileExists(const std::wstring& path);

// Copies `source` to `target`; fails, changing nothing, when `target` exists.
bool CopyFileIfAbsent(const std::wstring& source, const std::wstring& target);

// True on a 64-bit Windows: a 32-bit process under WOW64, or any 64-bit process.
bool IsWindows64Bit();

// Starts `commandLine` (executable first, quoted when it holds spaces) with
// `workingDirectory` as its current folder and the caller's environment, inherits
// no handles and does not wait for it. True when the program was started.
bool StartProgram(const std::wstring& commandLine, const std::wstring& workingDirectory);

// Widens 8-bit text from the system's code page (UTF-8 on POSIX).
std::wstring WidenSystemText(const char* text);

}  // namespace zq::platform::installer_shell
