#pragma once
// Client end of a named pipe. On POSIX the Windows pipe name maps to a Unix-domain
// socket (see PipeSocketPath); the log viewer stand-in serves it.
#include <cstddef>
#include <cstdint>
#include <string>

namespace zq::platform {

using PipeHandle = void*;

// Opens an existing pipe instance for reading and writing, without sharing.
// Null when no server listens on that instance or it is busy.
PipeHandle OpenPipe(const wchar_t* pipeName);
// One write of `size` bytes; the outcome is reported but callers may ignore it.
bool WritePipe(PipeHandle pipe, const void* data, size_t size);
void ClosePipe(PipeHandle pipe);

// POSIX only: the socket path for a pipe name. The folder comes from ZQ_PIPE_DIR,
// or /tmp/zq-pipes; the file is the last component of the pipe name.
std::string PipeSocketPath(const wchar_t* pipeName);

}  // namespace zq::platform
