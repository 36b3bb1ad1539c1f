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

enum class PipeWriteOutcome {
  kWritten,   // every byte taken
  kNotTaken,  // the reader did not take the bytes within the wait; see `taken`
  kFailed,    // the pipe is broken (the reader went away) or the write was refused
};
struct PipeWriteResult {
  PipeWriteOutcome outcome;
  // Bytes the reader took. Below `size` only for kNotTaken on Windows, where a write
  // the reader began to read before it was cancelled leaves its head in the pipe; on
  // POSIX a write is taken whole or not at all (one socket message).
  size_t taken;
};
// One write of `size` bytes that waits at most `waitMs` for the reader to take them;
// 0 tries once without waiting. The caller's thread is never held longer.
PipeWriteResult WritePipeWithin(PipeHandle pipe, const void* data, size_t size, int waitMs);
void ClosePipe(PipeHandle pipe);

// POSIX only: the socket path for a pipe name. The folder comes from ZQ_PIPE_DIR,
// or /tmp/zq-pipes; the file is the last component of the pipe name.
std::string PipeSocketPath(const wchar_t* pipeName);

}  // namespace zq::platform
