#pragma once
// Helpers every test folder shares: a private registry file, a private pipe folder,
// environment overrides undone at the end of a test, and the build's binary folder.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace zq::test {

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ScopedEnv(const char* name, std::nullptr_t);  // removes the variable
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

// A fresh temporary folder, removed with its content at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }  // "/" works on Windows too

 private:
  std::string path_;
};

// A registry stand-in of the test's own (ZQ_REGISTRY_FILE), written from .reg text.
// On Windows the same text goes to the real registry (64-bit view): the keys and
// values it adds are removed again by the next Write and at the end.
class TestRegistry {
 public:
  explicit TestRegistry(const std::string& text = "");
  ~TestRegistry();
  TestRegistry(const TestRegistry&) = delete;
  TestRegistry& operator=(const TestRegistry&) = delete;
  void Write(const std::string& text);
  const std::string& file() const { return file_; }

 private:
  TempDir dir_;
  std::string file_;
  ScopedEnv env_;
  std::vector<std::string> addedKeys_;                            // Windows: removed with their subkeys
  std::vector<std::pair<std::string, std::string>> addedValues_;  // Windows: values in keys that existed
};

// The folder that holds the built binaries and stand-ins.
std::string BinDir();
std::string ReadFile(const std::string& path);
std::vector<std::string> ReadLines(const std::string& path);

}  // namespace zq::test
