#pragma once
// Log viewer stand-ins started as real processes on a private pipe folder.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/child_process.h"
#include "support/test_environment.h"

namespace zq::test {

class LogViewerFixture : public ::testing::Test {
 protected:
  // Starts a viewer on `instance` (or the first free one with -1) and waits until it serves.
  std::unique_ptr<ChildProcess> StartViewer(int instance = -1) {
    std::vector<std::string> args;
    if (instance >= 0) args = {"--instance", std::to_string(instance)};
    auto viewer = std::make_unique<ChildProcess>(BinDir() + "/zq-logviewer", args);
    std::string line;
    EXPECT_TRUE(viewer->ReadLine(&line)) << "the viewer did not start";
    if (instance >= 0) {
      EXPECT_EQ(line, "serving instance " + std::to_string(instance));
    }
    return viewer;
  }

  TempDir pipes_;
  ScopedEnv pipeDir_{"ZQ_PIPE_DIR", pipes_.path()};
  TestRegistry registry_;
};

}  // namespace zq::test
