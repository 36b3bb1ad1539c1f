#include "support/test_environment.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace zq::test {
namespace {

// Null value: removes the variable. On Windows the process environment changes too,
// so programs a test starts inherit the value.
void SetVariable(const char* name, const char* value) {
#if defined(_WIN32)
  _putenv((std::string(name) + "=" + (value ? value : "")).c_str());
  SetEnvironmentVariableA(name, value);
#else
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
#endif
}

}  // namespace

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, nullptr) {
  SetVariable(name, value.c_str());
}

ScopedEnv::ScopedEnv(const char* name, std::nullptr_t) : name_(name) {
  if (const char* old = std::getenv(name)) {
    had_ = true;
    old_ = old;
  }
  SetVariable(name, nullptr);
}

ScopedEnv::~ScopedEnv() { SetVariable(name_.c_str(), had_ ? old_.c_str() : nullptr); }

TempDir::TempDir() {
#if defined(_WIN32)
  // Unique per process and object; the folder must not exist yet.
  static std::atomic<unsigned> counter{0};
  for (;;) {
    const std::string name = "zqtest-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
    const std::filesystem::path candidate = std::filesystem::temp_directory_path() / name;
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate.string();
      return;
    }
  }
#else
  std::string pattern = (std::filesystem::temp_directory_path() / "zqtest-XXXXXX").string();
  path_ = mkdtemp(pattern.data());
#endif
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

TestRegistry::TestRegistry(const std::string& text)
    : file_(dir_.File("registry.reg")), env_("ZQ_REGISTRY_FILE", dir_.File("registry.reg")) {
  Write(text);
}

#if !defined(_WIN32)  // Windows: test_registry_win32.cpp
TestRegistry::~TestRegistry() = default;

void TestRegistry::Write(const std::string& text) {
  std::ofstream out(file_, std::ios::trunc);
  out << text;
}
#endif

std::string BinDir() {
#if defined(_WIN32)
  // The test program lives beside the binaries; ZQ_BIN_DIR from CTest is a host path.
  wchar_t self[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::filesystem::path(self).parent_path().string() : ".";
#else
  if (const char* dir = std::getenv("ZQ_BIN_DIR")) return dir;
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  return n > 0 ? std::filesystem::path(std::string(self, n)).parent_path().string() : ".";
#endif
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace zq::test
