#pragma once
// Starts the log viewer stand-in as a real process and waits until it serves.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/test_environment.h"

namespace zq::test {

// On `instance` (or the first free one with -1). A viewer that does not start, or
// serves another instance than asked, fails the test. With `pauseFile` the viewer
// reads nothing while that file exists.
inline std::unique_ptr<ChildProcess> StartLogViewer(int instance = -1, const std::string& pauseFile = {}) {
  std::vector<std::string> args;
  if (instance >= 0) args = {"--instance", std::to_string(instance)};
  if (!pauseFile.empty()) {
    args.push_back("--pause-file");
    args.push_back(pauseFile);
  }
  auto viewer = std::make_unique<ChildProcess>(BinDir() + "/zq-logviewer", args);
  std::string line;
  EXPECT_TRUE(viewer->ReadLine(&line)) << "the viewer did not start";
  if (instance >= 0) {
    EXPECT_EQ(line, "serving instance " + std::to_string(instance));
  }
  return viewer;
}

}  // namespace zq::test
