/*
 * Starts a program and waits for it, kills processes by image path, and does small file jobs,
 * turning wide strings into UTF-8 for the system calls. OpenProgramAndWait builds the argument
 * vector from a Windows-style command line, spawns the program and blocks until it ends.
 * TerminateProcessesByName walks /proc and compares the end of each image path. The functions
 * share no state; failure shows in the return value, and only a failed spawn sets the last error.
 */
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dynamic_library.h"
#include "platform/posix/windows_command_line.h"
#include "platform/processes.h"
#include "platform/text.h"

extern char** environ;

namespace zq::platform {
namespace {

constexpr uint32_t kFileNotFound = 2;  // ERROR_FILE_NOT_FOUND

bool EndsWith(const std::string& text, const std::string& tail) {
  // The size test comes first because the subtraction is unsigned and would wrap for a text
  // shorter than the tail.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

bool HostProgramDirectory(std::wstring* directory) {
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self);
  // readlink writes no terminator and cuts silently, so a result that fills the buffer counts as
  // cut.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof self) return false;  // unreadable or cut
  const std::string path(self, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return false;
  *directory = Utf8ToWide(path.substr(0, slash + 1));
  return true;
}

bool OpenProgramAndWait(const std::wstring& file, const std::wstring& parameters, const std::wstring& directory,
                        ProgramWindow) {
  // The quotes keep a path with blanks together as the first word, which becomes both argv[0] and
  // the file to run.
  const std::vector<std::wstring> words = SplitWindowsCommandLine(L"\"" + file + L"\" " + parameters);
  std::vector<std::string> arguments;
  for (const std::wstring& word : words) arguments.push_back(WideToUtf8(word));
  std::vector<char*> argv;
  // argv points into the strings of arguments, so that vector must not change until the spawn is
  // done.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  // The program inherits no handle of the host but the standard three.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, WideToUtf8(directory).c_str());
  pid_t child = -1;
  // The path is used as given, never searched for in PATH.
  const int error = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    // Only ENOENT is translated to a Windows code; other errors are passed on as their errno
    // number.
    SetLastError(error == ENOENT ? kFileNotFound : static_cast<uint32_t>(error));
    return false;
  }
  int status = 0;
  // A signal can interrupt the wait, which is then repeated. The exit status is collected but does
  // not affect the result.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return true;
}

int32_t TerminateProcessesByName(const std::wstring& name) {
  const std::string tail = WideToUtf8(name);
  // An empty tail would match every image path and end all of the user's processes.
  if (tail.empty()) return 0;
  DIR* processes = ::opendir("/proc");
  if (!processes) return 0;
  const pid_t self = ::getpid();
  const uid_t user = ::geteuid();
  int32_t ended = 0;
  while (const dirent* entry = ::readdir(processes)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    // Only wholly numeric entries are processes; names such as "self" or "meminfo" leave *end on a
    // letter.
    if (*entry->d_name == '\0' || *end != '\0' || pid <= 0 || pid == self) continue;
    const std::string folder = std::string("/proc/") + entry->d_name;
    struct stat owner;
    if (::stat(folder.c_str(), &owner) != 0 || owner.st_uid != user) continue;  // another user's process
    // The image path; a process that ended meanwhile, or a zombie, has none.
    char image[PATH_MAX];
    const ssize_t n = ::readlink((folder + "/exe").c_str(), image, sizeof image);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof image) continue;
    if (!EndsWith(std::string(image, static_cast<size_t>(n)), tail)) continue;
    if (::kill(static_cast<pid_t>(pid), SIGKILL) == 0) ++ended;
  }
  ::closedir(processes);
  return ended;
}

int64_t ReadFileHead(const std::wstring& path, void* buffer, size_t capacity) {
  const int fd = ::open(WideToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  size_t done = 0;
  // read may return fewer bytes than asked for, so the loop goes on until the buffer is full, the
  // file ends or an error stops it.
  while (done < capacity) {
    const ssize_t n = ::read(fd, static_cast<char*>(buffer) + done, capacity - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return static_cast<int64_t>(done);
}

bool RemoveFileAt(const std::wstring& path) {
  return ::unlink(WideToUtf8(path).c_str()) == 0 || errno == ENOENT;
}

}  // namespace zq::platform
