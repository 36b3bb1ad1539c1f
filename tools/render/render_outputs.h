#pragma once
// The files a render writes (the sound file, the levels over time, the summary's JSON),
// in one place: each is written under a name of its own beside the one asked for and
// takes that name only when the whole render succeeded, so a render that fails leaves
// what was there as it was and nothing that could pass for a whole file.
#include <string>
#include <vector>

namespace zq::render {

class RenderOutputs {
 public:
  RenderOutputs() = default;
  ~RenderOutputs();  // removes what was not committed
  RenderOutputs(const RenderOutputs&) = delete;
  RenderOutputs& operator=(const RenderOutputs&) = delete;

  // The name to write `path` under until Commit.
  std::string Add(const std::string& path);
  // Gives every file its name; false with `error` naming the file that could not take it.
  bool Commit(std::string& error);
  // `message` with the names written under replaced by the names asked for: the
  // writers' messages name the files the user named.
  std::string Named(std::string message) const;

 private:
  struct File {
    std::string path, partial;
  };
  std::vector<File> files_;
  bool committed_ = false;
};

}  // namespace zq::render
