#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/log_pipe.h"
#include "platform/text.h"

namespace zq::platform {

std::string PipeSocketPath(const wchar_t* pipeName) {
  std::string name = WideToUtf8(pipeName ? pipeName : L"");
  const size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  const char* dir = std::getenv("ZQ_PIPE_DIR");
  return std::string(dir && *dir ? dir : "/tmp/zq-pipes") + "/" + name;
}

// A sequenced-packet socket: every write is one message that the viewer receives whole
// or not at all, so a write given up on never leaves half a line in the stream.
PipeHandle OpenPipe(const wchar_t* pipeName) {
  const std::string path = PipeSocketPath(pipeName);
  sockaddr_un address{};
  if (path.size() >= sizeof(address.sun_path)) return nullptr;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return nullptr;
  }
  // The handle is the descriptor plus one, so that descriptor 0 is not null.
  return reinterpret_cast<PipeHandle>(static_cast<intptr_t>(fd) + 1);
}

PipeWriteResult WritePipeWithin(PipeHandle pipe, const void* data, size_t size, int waitMs) {
  if (!pipe) return {PipeWriteOutcome::kFailed, 0};
  const int fd = static_cast<int>(reinterpret_cast<intptr_t>(pipe) - 1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    // MSG_NOSIGNAL: a viewer that went away must not kill the host with SIGPIPE.
    // MSG_DONTWAIT: the wait is ours to bound, below.
    const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent == static_cast<ssize_t>(size)) return {PipeWriteOutcome::kWritten, size};
    if (sent >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      return {PipeWriteOutcome::kFailed, 0};
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {PipeWriteOutcome::kNotTaken, 0};
    pollfd writable{fd, POLLOUT, 0};
    poll(&writable, 1, static_cast<int>(left.count()));
  }
}

void ClosePipe(PipeHandle pipe) {
  if (pipe) close(static_cast<int>(reinterpret_cast<intptr_t>(pipe) - 1));
}

}  // namespace zq::platform
