#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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

PipeHandle OpenPipe(const wchar_t* pipeName) {
  const std::string path = PipeSocketPath(pipeName);
  sockaddr_un address{};
  if (path.size() >= sizeof(address.sun_path)) return nullptr;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return nullptr;
  }
  // The handle is the descriptor plus one, so that descriptor 0 is not null.
  return reinterpret_cast<PipeHandle>(static_cast<intptr_t>(fd) + 1);
}

bool WritePipe(PipeHandle pipe, const void* data, size_t size) {
  if (!pipe) return false;
  const int fd = static_cast<int>(reinterpret_cast<intptr_t>(pipe) - 1);
  // MSG_NOSIGNAL: a viewer that went away must not kill the host with SIGPIPE.
  return send(fd, data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
}

void ClosePipe(PipeHandle pipe) {
  if (pipe) close(static_cast<int>(reinterpret_cast<intptr_t>(pipe) - 1));
}

}  // namespace zq::platform
