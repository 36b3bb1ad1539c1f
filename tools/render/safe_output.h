#pragma once
// The rules for a file a tool writes where the user named it:
// - only a regular file is replaced; a device, FIFO, socket or folder is refused by
//   name (as root, "-o /dev/null" would otherwise replace the machine's);
// - a symbolic link is followed to the regular file it names, which is replaced and
//   the link kept (as a shell's redirection writes through it); a link that names
//   nothing, or something that is not a regular file, is refused;
// - a write-protected file is refused unless the user forces it; the replaced file's
//   mode (and, for root, its owner) is kept;
// - the file is written under a short name of its own in the same folder, created
//   exclusively, and takes the name only when whole, so any legal name (255 bytes)
//   works and a failed write leaves the old file.
#include <sys/types.h>

#include <string>

namespace zq::render {

struct OutputPlan {
  std::string asked;    // the name the user gave
  std::string target;   // the regular file replaced: `asked`, or the file its link names
  std::string partial;  // written under this name until Commit
  bool replacing = false;
  mode_t mode = 0;  // the mode the output takes: the replaced file's, or a new file's
  uid_t owner = 0;
  gid_t group = 0;
};

// Checks `path` against the rules and creates its partial file (empty, mode 0600).
// False with `error` naming the file and the reason.
bool PlanOutput(const std::string& path, bool force, OutputPlan& plan, std::string& error);
// Gives the partial file the plan's mode and the target's name.
bool CommitOutput(const OutputPlan& plan, std::string& error);

// The system's reason for the last failed call (errno), for "writing X failed: ...".
std::string SystemReason(int error);

}  // namespace zq::render
