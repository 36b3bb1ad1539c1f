/*
 * Runs the renderer through the shell from a given folder and returns its exit status and output,
 * with each word quoted against expansion.
 */
#include "render_run.h"

#include <sys/wait.h>

#include <cstdio>

#include "support/test_environment.h"

namespace zq::test {
namespace {

std::string Quote(const std::string& word) {
  std::string quoted = "'";
  // Single quotes allow no escape inside, so a quote closes, escapes and reopens them: it's
  // becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

Outcome RunRenderer(const std::string& folder, const std::vector<std::string>& args) {
  std::string command = "cd " + Quote(folder) + " && " + Quote(BinDir() + "/zelkav-render");
  for (const auto& a : args) {
    command += ' ';
    command += Quote(a);
  }
  Outcome outcome;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return outcome;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) outcome.text.append(buffer, n);
  // Comes after reading to end of file, since closing early could break the renderer's writes.
  const int status = pclose(pipe);
  // A shell ended by a signal gives -1, as a failed popen does.
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

}  // namespace zq::test
