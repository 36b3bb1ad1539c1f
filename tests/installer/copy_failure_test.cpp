// A copy that fails midway (here: the file-size limit stops the writes after 4 KiB)
// must not leave its partial target behind, which the next run would take for an
// installed file. Run in a child process, so the limit stays there.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/installer_shell.h"
#include "platform/text.h"
#include "support/test_environment.h"

namespace zq::installer {
namespace {

namespace fs = std::filesystem;

// 0: the copy failed and left nothing; 1: it reported success; 2: it left a target;
// 3: the limit did not stop a plain write (nothing to test).
int CopyUnderSizeLimit(const std::string& source, const std::string& target, const std::string& probe) {
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit then fails with EFBIG
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    {
      std::ofstream out(probe, std::ios::binary);
      out << std::string(8192, 'x');
    }
    if (fs::file_size(probe) > 4096) _exit(3);
    const bool copied =
        platform::installer_shell::CopyFileIfAbsent(platform::Utf8ToWide(source), platform::Utf8ToWide(target));
    _exit(copied ? 1 : fs::exists(target) ? 2 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CopyFileIfAbsent, FailedWriteRemovesThePartialTarget) {
  test::TempDir dir;
  {
    std::ofstream source(dir.File("VXSpkrEQ.cfg"), std::ios::binary);
    source << std::string(200000, 'c');
  }
  const int outcome = CopyUnderSizeLimit(dir.File("VXSpkrEQ.cfg"), dir.File("target.cfg"), dir.File("probe"));
  if (outcome == 3) GTEST_SKIP() << "the file-size limit does not apply here";
  EXPECT_EQ(outcome, 0) << "1: reported as copied, 2: a partial target was left";
  EXPECT_FALSE(fs::exists(dir.File("target.cfg")));
}

}  // namespace
}  // namespace zq::installer
