/*
 * Makes a uniquely named folder and removes it with the object. A failed constructor leaves path_
 * empty, which the destructor takes as nothing to remove.
 */
#include "private_temp.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace zq::render {

PrivateTempDir::PrivateTempDir(const std::string& prefix) {
  std::error_code failed;
  const std::filesystem::path base = std::filesystem::temp_directory_path(failed);
  if (failed) {
    error_ = "no temporary folder: " + failed.message();
    return;
  }
  std::string pattern = (base / (prefix + "-XXXXXX")).string();
  // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated copy.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) {
    error_ = "cannot make a private folder in " + base.string() + ": " + std::strerror(errno);
    return;
  }
  path_ = name.data();
}

PrivateTempDir::~PrivateTempDir() {
  if (path_.empty() || keep_) return;
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace zq::render
