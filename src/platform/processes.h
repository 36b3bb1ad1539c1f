#pragma once
// Programs the library starts and ends: the folder of the host program, a program
// started through the shell and waited for, and ending running programs by name.
//
// POSIX stand-ins: the shell's "open" verb runs the file itself (a script needs its
// interpreter line and the execute bit); the parameters are split by the Windows
// rules; the window choice has no meaning. Processes are those of the calling user,
// found through /proc.
#include <cstdint>
#include <string>

namespace zq::platform {

// The drive and folder of the host process's executable, ending with the path
// separator ("C:\Program Files\Host\", "/opt/host/"); false when it cannot be read
// whole.
bool HostProgramDirectory(std::wstring* directory);

enum class ProgramWindow { Hidden, Restore };

// Starts `file` through the shell's "open" verb with `parameters` and `directory` as
// its current folder, waits for it to end without a time-out and closes its process
// handle. False, with LastError() set, when it could not be started.
bool OpenProgramAndWait(const std::wstring& file, const std::wstring& parameters, const std::wstring& directory,
                        ProgramWindow window);

// Ends (exit code 0 on Windows, SIGKILL on POSIX) every process whose image path ends
// with `name`, compared case-sensitively; processes that cannot be opened are passed
// over, and the calling process is never ended. Returns how many were ended.
int32_t TerminateProcessesByName(const std::wstring& name);

// Reads up to `capacity` bytes from the start of the file at `path`; the count read,
// or -1 when the file cannot be opened.
int64_t ReadFileHead(const std::wstring& path, void* buffer, size_t capacity);

// Removes the file at `path`; true when it is gone (also when it never existed).
bool RemoveFileAt(const std::wstring& path);

}  // namespace zq::platform
