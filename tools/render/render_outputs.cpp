#include "render_outputs.h"

#include <unistd.h>

#include <filesystem>

namespace zq::render {

namespace fs = std::filesystem;

RenderOutputs::~RenderOutputs() {
  if (committed_) return;
  for (const File& f : files_) {
    std::error_code ignored;
    fs::remove(f.partial, ignored);
  }
}

std::string RenderOutputs::Add(const std::string& path) {
  files_.push_back({path, path + "." + std::to_string(getpid()) + ".part"});
  return files_.back().partial;
}

bool RenderOutputs::Commit(std::string& error) {
  for (const File& f : files_) {
    std::error_code failed;
    fs::rename(f.partial, f.path, failed);
    if (failed) {
      error = "cannot write " + f.path + ": " + failed.message();
      return false;
    }
  }
  committed_ = true;
  return true;
}

std::string RenderOutputs::Named(std::string message) const {
  for (const File& f : files_) {
    for (size_t at; (at = message.find(f.partial)) != std::string::npos;) message.replace(at, f.partial.size(), f.path);
  }
  return message;
}

}  // namespace zq::render
