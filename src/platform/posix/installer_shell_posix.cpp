#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/installer_shell.h"
#include "platform/posix/windows_command_line.h"
#include "platform/text.h"

namespace zq::platform::installer_shell {
namespace {

std::string Narrow(const std::wstring& path) { return WideToUtf8(path); }

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool CopyContent(int from, int to) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!WriteAll(to, buffer, static_cast<size_t>(n))) return false;
  }
}

void ReportErrorAndExit(int pipe, int error) {
  [[maybe_unused]] const ssize_t ignored = ::write(pipe, &error, sizeof error);
  _exit(127);
}

}  // namespace

bool GetWindowsDirectoryPath(std::wstring* path) {
  const char* dir = std::getenv("ZQ_WINDOWS_DIR");
  if (!dir || !*dir) return false;
  *path = Utf8ToWide(dir);
  return true;
}

bool GetProgramDirectory(std::wstring* path) {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof self) return false;  // unreadable or cut
  std::string full(self, static_cast<size_t>(n));
  const size_t slash = full.rfind('/');
  if (slash == std::string::npos) return false;
  *path = Utf8ToWide(full.substr(0, slash));
  return true;
}

bool FileExists(const std::wstring& path) {
  struct stat info;
  return ::stat(Narrow(path).c_str(), &info) == 0;
}

bool CopyFileIfAbsent(const std::wstring& source, const std::wstring& target) {
  const int from = ::open(Narrow(source).c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) return false;
  struct stat info;
  if (::fstat(from, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(from);
    return false;
  }
  // O_EXCL makes "fail if it exists" one step, with no window between test and create.
  const std::string targetPath = Narrow(target);
  const int to = ::open(targetPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (to < 0) {
    ::close(from);
    return false;
  }
  const bool copied = CopyContent(from, to);
  const bool closed = ::close(to) == 0;
  ::close(from);
  // A half-written target would count as installed on the next run: remove it.
  if (!copied || !closed) {
    ::unlink(targetPath.c_str());
    return false;
  }
  return true;
}

bool IsWindows64Bit() {
  if (const char* bits = std::getenv("ZQ_WINDOWS_BITS"); bits && *bits) return std::strcmp(bits, "64") == 0;
  struct utsname machine;
  return ::uname(&machine) == 0 && std::strstr(machine.machine, "64") != nullptr;
}

bool StartProgram(const std::wstring& commandLine, const std::wstring& workingDirectory) {
  const std::vector<std::wstring> words = SplitWindowsCommandLine(commandLine);
  if (words.empty() || words[0].empty()) return false;
  // Everything the children use is prepared before fork: after it only
  // async-signal-safe calls are allowed.
  std::vector<std::string> arguments;
  for (const std::wstring& word : words) arguments.push_back(WideToUtf8(word));
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const std::string directory = WideToUtf8(workingDirectory);

  int errorPipe[2];
  if (::pipe2(errorPipe, O_CLOEXEC) != 0) return false;
  // Started through an intermediate child that exits at once, so the program is
  // adopted by init and nobody has to wait for it.
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(errorPipe[0]);
    ::close(errorPipe[1]);
    return false;
  }
  if (child == 0) {
    ::close(errorPipe[0]);
    const pid_t program = ::fork();
    if (program < 0) ReportErrorAndExit(errorPipe[1], errno);
    if (program > 0) _exit(0);
    // No handle is inherited: every descriptor above stderr closes at exec.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    if (::chdir(directory.c_str()) != 0) ReportErrorAndExit(errorPipe[1], errno);
    // The program path is used as given, never searched for in PATH.
    ::execv(argv[0], argv.data());
    ReportErrorAndExit(errorPipe[1], errno);
  }
  ::close(errorPipe[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The pipe closes without data when exec succeeded; otherwise it carries errno.
  int error = 0;
  ssize_t n;
  while ((n = ::read(errorPipe[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  ::close(errorPipe[0]);
  return n == 0;
}

std::wstring WidenSystemText(const char* text) { return Utf8ToWide(text ? text : ""); }

}  // namespace zq::platform::installer_shell
