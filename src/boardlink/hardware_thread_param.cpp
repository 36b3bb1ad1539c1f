/*
 * Builds the parameterization thread's record: the constructor stores the caller's settings, sets
 * up a log target belonging to the record, and passes the endpoint keys through CommandLineValue
 * and EndpointGuidFromValue. A null line leaves the text empty and both GUIDs zero.
 */
#include "boardlink/hardware_thread_param.h"

#include "boardlink/hifi2_board.h"
#include "diag/trace_scope.h"
#include "boardlink/command_line.h"
#include "platform/text.h"

namespace zq {

platform::Guid EndpointGuidFromValue(const std::string& value) {
  // In "{0.0.1.00000000}.{GUID}" the marker is found at 15, so the text kept starts at 17, with
  // the second opening brace.
  const size_t marker = value.find("}.");
  const std::string text = marker == std::string::npos ? value : value.substr(marker + 2);
  return platform::ParseGuid(platform::Utf8ToWide(text)).value_or(platform::Guid{});
}

HiFi2HardwareThreadProcParam::HiFi2HardwareThreadProcParam(int32_t platformId, const char* line,
                                                           HostCallbackRoutine callback, void* context, int32_t type,
                                                           bool loggingEnabled, HiFi2Board* owner, int32_t delay,
                                                           int32_t maxSize)
    : platform(platformId),
      hostCallback(callback),
      hostContext(context),
      hostType(type),
      delayMs(delay),
      maxBlockSize(maxSize),
      board(owner),
      runtime(owner ? owner->runtime : nullptr),
      logTarget(std::make_unique<CTraceFuncCallTarget>()) {
  logTarget->hostContext = context;
  logTarget->hostRoutine = callback;
  logTarget->enabled = loggingEnabled;
  DBG_TRACE_SetName(logTarget.get(), L"ZELKAV");

  // The constructor traces through the owner's target, not the record's new one, and only when
  // logging is on and there is an owner.
  DBG_TRACE* trace = loggingEnabled && owner ? owner->logTarget : nullptr;
  CTraceFuncCall scope(trace, L"HiFi2HardwareThreadProcParam");
  if (!line) return;
  commandLine = platform::Utf8ToWide(line);
  inEndpointId = EndpointGuidFromValue(CommandLineValue(line, "iepid:"));
  outEndpointId = EndpointGuidFromValue(CommandLineValue(line, "oepid:"));
  ZQ_TRACE(trace, L"InEndpointID = %s, OutEndpointID = %s\n", platform::GuidToText(inEndpointId).c_str(),
           platform::GuidToText(outEndpointId).c_str());
}

}  // namespace zq
