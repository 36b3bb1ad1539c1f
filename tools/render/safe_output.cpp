/*
 * Writes a file by way of a temporary one beside it. PlanOutput resolves a link, checks what
 * stands at the target, notes the mode and owner the result takes and creates an empty partial
 * file. The caller fills that file under plan.partial, then CommitOutput sets its mode and owner
 * and renames it over the target. The plan is all the two calls share, so a commit needs a plan
 * that succeeded.
 */
#include "safe_output.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace zq::render {
namespace {

namespace fs = std::filesystem;

const char* KindOf(mode_t mode) {
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISDIR(mode)) return "a folder";
  return "not a regular file";
}

// The mask can be read only by setting it, so it is set to 0 and put straight back. A mask of 022
// gives 0666 & ~022 = 0644.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::string SystemReason(int error) { return error ? std::strerror(error) : "reason unknown"; }

bool PlanOutput(const std::string& path, bool force, OutputPlan& plan, std::string& error) {
  plan = OutputPlan{};
  plan.asked = path;
  plan.target = path;
  struct stat link {};
  if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    std::error_code failed;
    const fs::path named = fs::canonical(path, failed);
    if (failed) {
      error = path + " is a symbolic link to nothing that exists; only a regular file is replaced";
      return false;
    }
    plan.target = named.string();
  }
  struct stat st {};
  if (stat(plan.target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      error = path + " is " + KindOf(st.st_mode) + "; only a regular file is replaced";
      return false;
    }
    // Root may write anything, so the mode's write bits decide; others ask the system.
    const bool writable = (st.st_mode & 0222) != 0 && access(plan.target.c_str(), W_OK) == 0;
    if (!writable && !force) {
      error = path + " is write-protected; --force replaces it";
      return false;
    }
    plan.replacing = true;
    plan.mode = st.st_mode & 07777;
    plan.owner = st.st_uid;
    plan.group = st.st_gid;
  } else if (errno != ENOENT) {
    error = "cannot write " + path + ": " + SystemReason(errno);
    return false;
  } else {
    // mkstemp creates the partial file for its owner alone, so a new file's usual mode is worked
    // out here for the commit to apply.
    plan.mode = NewFileMode();
    plan.owner = geteuid();
    plan.group = getegid();
  }
  // A short name of its own beside the target: ".zr-" and six characters, whatever
  // the target's name is.
  const fs::path folder = fs::path(plan.target).parent_path();
  // rename cannot cross file systems, which is why the partial file stands in the target's own
  // folder. A bare name has an empty parent and uses the current folder.
  std::string pattern = ((folder.empty() ? fs::path(".") : folder) / ".zr-XXXXXX").string();
  // mkstemp overwrites the six X's in place, so it needs a writable, null-terminated buffer.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    error = "cannot write " + path + ": " + SystemReason(errno);
    return false;
  }
  close(fd);
  plan.partial = name.data();
  return true;
}

bool CommitOutput(const OutputPlan& plan, std::string& error) {
  // The old file's mode; for root also its owner, so that a render by root into a
  // user's file leaves it the user's.
  if (chmod(plan.partial.c_str(), plan.mode) != 0 ||
      (geteuid() == 0 && (plan.owner != 0 || plan.group != 0) &&
       chown(plan.partial.c_str(), plan.owner, plan.group) != 0)) {
    error = "cannot write " + plan.asked + ": " + SystemReason(errno);
    return false;
  }
  // Mode and owner are already set, so the target's name never shows a half-prepared file.
  if (rename(plan.partial.c_str(), plan.target.c_str()) != 0) {
    error = "cannot write " + plan.asked + ": " + SystemReason(errno);
    return false;
  }
  return true;
}

}  // namespace zq::render
