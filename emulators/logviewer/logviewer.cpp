// Stand-in for the log viewer. It serves the first free log pipe instance 0..9 (or the
// one given with --instance N), accepts one client at a time, and prints every
// UTF-16LE line it receives (lines end with a zero unit) to standard output as UTF-8.
//
//   zq-logviewer [--instance N] [--once] [--pause-file PATH]
//
// The first output line is "serving instance N". --once ends the viewer when its
// first client disconnects. --pause-file stands for a viewer that stops reading (a
// paused console window, a debugger): while PATH exists the viewer reads nothing, so
// the pipe fills and stays full; once PATH is gone it reads on.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/text.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/log_pipe.h"
#endif

namespace {

constexpr int kInstances = 10;
// Large enough for the longest write of the library: a drop notice and a line, each
// up to 4096 UTF-16 units with its zero unit (on POSIX one write is one message, and
// a message larger than the read is cut).
constexpr size_t kReadSize = 65536;

std::string g_pauseFile;

// Returns once the pause file, if any, is gone.
void WaitWhilePaused() {
  std::error_code ignored;
  while (!g_pauseFile.empty() && std::filesystem::exists(g_pauseFile, ignored)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::wstring PipeName(int instance) {
  return L"\\\\.\\pipe\\{68327F92-4C65-4484-860D-DA80B61FCDBA}.Quillon_Log_" + std::to_wstring(instance);
}

// Collects bytes into UTF-16 units and prints a line at every zero unit.
class LinePrinter {
 public:
  void Feed(const unsigned char* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      if (havePending_) {
        const char16_t unit = static_cast<char16_t>(pending_ | (data[i] << 8));
        havePending_ = false;
        if (unit == u'\0') {
          const std::string text = zq::platform::WideToUtf8(zq::platform::Utf16ToWide(line_));
          std::fwrite(text.data(), 1, text.size(), stdout);
          std::fflush(stdout);
          line_.clear();
        } else {
          line_ += unit;
        }
      } else {
        pending_ = data[i];
        havePending_ = true;
      }
    }
  }

 private:
  std::u16string line_;
  unsigned char pending_ = 0;
  bool havePending_ = false;
};

#if defined(_WIN32)

int Serve(int requested, bool once) {
  for (int i = requested >= 0 ? requested : 0; i < (requested >= 0 ? requested + 1 : kInstances); ++i) {
    for (;;) {
      HANDLE pipe = CreateNamedPipeW(PipeName(i).c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                     PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr);
      if (pipe == INVALID_HANDLE_VALUE) break;  // taken: try the next instance
      static bool announced = false;
      if (!announced) {
        std::printf("serving instance %d\n", i);
        std::fflush(stdout);
        announced = true;
      }
      if (ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) {
        LinePrinter printer;
        static unsigned char buffer[kReadSize];
        DWORD read = 0;
        for (;;) {
          WaitWhilePaused();
          if (!ReadFile(pipe, buffer, sizeof buffer, &read, nullptr) || read == 0) break;
          printer.Feed(buffer, read);
        }
      }
      DisconnectNamedPipe(pipe);
      CloseHandle(pipe);
      if (once) return 0;
    }
  }
  std::fprintf(stderr, "no free log pipe instance\n");
  return 1;
}

#else

std::string g_socketPath;

void RemoveSocket(int) {
  if (!g_socketPath.empty()) unlink(g_socketPath.c_str());
  _exit(0);
}

int Listen(const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return -1;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // Sequenced packets, as the library's pipe client connects: one write, one message.
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 1) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A socket file nobody listens on is left over from a viewer that died: remove it.
void RemoveIfStale(const std::string& path) {
  if (zq::platform::PipeHandle probe = zq::platform::OpenPipe(zq::platform::Utf8ToWide(path).c_str())) {
    zq::platform::ClosePipe(probe);
    return;
  }
  unlink(path.c_str());
}

int Serve(int requested, bool once) {
  const char* dir = std::getenv("ZQ_PIPE_DIR");
  mkdir(dir && *dir ? dir : "/tmp/zq-pipes", 0777);
  int listener = -1;
  int instance = -1;
  for (int i = requested >= 0 ? requested : 0; i < (requested >= 0 ? requested + 1 : kInstances); ++i) {
    const std::string path = zq::platform::PipeSocketPath(PipeName(i).c_str());
    RemoveIfStale(path);
    listener = Listen(path);
    if (listener >= 0) {
      instance = i;
      g_socketPath = path;
      break;
    }
  }
  if (listener < 0) {
    std::fprintf(stderr, "no free log pipe instance\n");
    return 1;
  }
  std::signal(SIGTERM, RemoveSocket);
  std::signal(SIGINT, RemoveSocket);
  std::printf("serving instance %d\n", instance);
  std::fflush(stdout);
  for (;;) {
    const int client = accept(listener, nullptr, nullptr);
    if (client < 0) continue;
    // One client at a time, as a pipe instance: while it is connected the instance is
    // busy and further clients are refused.
    close(listener);
    unlink(g_socketPath.c_str());
    LinePrinter printer;
    static unsigned char buffer[kReadSize];
    for (;;) {
      WaitWhilePaused();
      const ssize_t n = read(client, buffer, sizeof buffer);
      if (n <= 0) break;
      printer.Feed(buffer, static_cast<size_t>(n));
    }
    close(client);
    if (once) return 0;
    listener = Listen(g_socketPath);
    if (listener < 0) return 1;
  }
}

#endif

}  // namespace

int main(int argc, char** argv) {
  int instance = -1;
  bool once = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--instance") == 0 && i + 1 < argc) {
      instance = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--once") == 0) {
      once = true;
    } else if (std::strcmp(argv[i], "--pause-file") == 0 && i + 1 < argc) {
      g_pauseFile = argv[++i];
    } else {
      std::fprintf(stderr, "usage: zq-logviewer [--instance N] [--once] [--pause-file PATH]\n");
      return 2;
    }
  }
  return Serve(instance, once);
}
