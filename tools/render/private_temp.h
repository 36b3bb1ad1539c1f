#pragma once
// A folder of one render's own in the temporary folder, for what the render keeps
// there (its registry file, the board's memory, board mode's working folder). It is
// made with mkdtemp: a name nobody can know or plant beforehand, mode 0700, so another
// user's symbolic link or file can never stand in for anything inside it.
#include <string>

namespace zq::render {

class PrivateTempDir {
 public:
  // `prefix` starts the folder's name ("zelkav-render" gives zelkav-render-XXXXXX).
  explicit PrivateTempDir(const std::string& prefix);
  ~PrivateTempDir();  // removes the folder with what it holds, unless kept
  PrivateTempDir(const PrivateTempDir&) = delete;
  PrivateTempDir& operator=(const PrivateTempDir&) = delete;

  // Empty when the folder could not be made; error() says why.
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // Leaves the folder when the render ends (it holds a file the user reads).
  void Keep() { keep_ = true; }

 private:
  std::string path_, error_;
  bool keep_ = false;
};

}  // namespace zq::render
