#pragma once
// The files a render writes (the sound file, the levels over time, the summary's JSON),
// in one place: each is written under a name of its own beside the one asked for and
// takes that name only when the whole render succeeded, so a render that fails leaves
// what was there as it was and nothing that could pass for a whole file. Which names
// may be replaced, and how, is safe_output.h's.
#include <string>
#include <vector>

#include "safe_output.h"

namespace zq::render {

class RenderOutputs {
 public:
  // `force`: a write-protected output is replaced too.
  explicit RenderOutputs(bool force = false) : force_(force) {}
  ~RenderOutputs();  // removes what was not committed
  RenderOutputs(const RenderOutputs&) = delete;
  RenderOutputs& operator=(const RenderOutputs&) = delete;

  // The name to write `path` under until Commit; empty when `path` may not be
  // written (a device, a write-protected file...), and error() says why.
  std::string Add(const std::string& path);
  const std::string& error() const { return error_; }
  // Gives every file its name; false with `error` naming the file that could not take it.
  bool Commit(std::string& error);
  // `message` with the names written under replaced by the names asked for: the
  // writers' messages name the files the user named.
  std::string Named(std::string message) const;

 private:
  std::vector<OutputPlan> files_;
  std::string error_;
  bool force_ = false;
  bool committed_ = false;
};

}  // namespace zq::render
