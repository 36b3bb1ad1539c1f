#pragma once
// The parameterization thread's parameter record, made by HiFi2_Board_Initialize and
// owned and destroyed by the thread.
#include <cstdint>
#include <memory>
#include <string>

#include "diag/host_notification.h"
#include "diag/trace_target.h"
#include "platform/guid.h"

namespace zq {

struct HiFi2Board;
struct BoardRuntime;

constexpr int32_t kDefaultBatchingDelayMs = 20;
constexpr int32_t kDefaultMaxBlockSize = 4088;
constexpr int32_t kSmallMaxBlockSize = 2048;  // AMD processors and the KBL DSP

// The endpoint GUID of an "iepid:"/"oepid:" value: the text after the first "}."
// when present (an id {0.0.1.00000000}.{GUID} gives its GUID), else the whole value.
// A text that does not parse gives the all-zero GUID.
platform::Guid EndpointGuidFromValue(const std::string& value);

struct HiFi2HardwareThreadProcParam {
  HiFi2HardwareThreadProcParam(int32_t platform, const char* commandLine, HostCallbackRoutine hostCallback,
                               void* hostContext, int32_t hostType, bool loggingEnabled, HiFi2Board* board,
                               int32_t delayMs, int32_t maxBlockSize);

  int32_t platform;
  std::wstring commandLine;  // decoded from UTF-8; empty when none
  platform::Guid inEndpointId{};
  platform::Guid outEndpointId{};
  HostCallbackRoutine hostCallback;
  void* hostContext;
  int32_t hostType;
  int32_t delayMs;
  int32_t maxBlockSize;  // bytes
  HiFi2Board* board;
  BoardRuntime* runtime;  // the board's runtime when the thread was started
  std::unique_ptr<CTraceFuncCallTarget> logTarget;  // the thread's own, without log pipe
};

}  // namespace zq
