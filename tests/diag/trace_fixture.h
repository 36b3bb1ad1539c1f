#pragma once
// A named, enabled trace target whose debugger output (standard error) a test reads.
#include <gtest/gtest.h>

#include <string>

#include "diag/trace_target.h"
#include "platform/threading.h"

namespace zq::test {

class TraceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    DBG_TRACE_SetName(&trace_, L"ZELKAV");
    trace_.enabled = true;
  }
  void StartCapture() { ::testing::internal::CaptureStderr(); }
  std::string StopCapture() { return ::testing::internal::GetCapturedStderr(); }
  // "ZELKAV[instance:thread]: " followed by `indent` blanks.
  std::string Prefix(int indent = 0) const {
    return "ZELKAV[" + std::to_string(trace_.instanceNumber) + ":" +
           std::to_string(static_cast<int32_t>(platform::CurrentThreadId())) + "]: " + std::string(indent, ' ');
  }

  CTraceFuncCallTarget trace_;
};

}  // namespace zq::test
