#pragma once
// Log viewer stand-ins started as real processes on a private pipe folder.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/child_process.h"
#include "support/log_viewer.h"
#include "support/test_environment.h"

namespace zq::test {

class LogViewerFixture : public ::testing::Test {
 protected:
  // Starts a viewer on `instance` (or the first free one with -1) and waits until it serves.
  std::unique_ptr<ChildProcess> StartViewer(int instance = -1, const std::string& pauseFile = {}) {
    return StartLogViewer(instance, pauseFile);
  }

  TempDir pipes_;
  ScopedEnv pipeDir_{"ZQ_PIPE_DIR", pipes_.path()};
  TestRegistry registry_;
};

}  // namespace zq::test
