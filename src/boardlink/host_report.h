#pragma once
// Reports of the board link to the host: 8-bit texts through the host's routine as
// (context, 0, -1, text), made only when reportable (any host but the effect host, or logging on).
#include <zqdspapi.h>

#include <cstdint>

#include "diag/host_notification.h"

namespace zq {

struct HostReporter {
  HostCallbackRoutine callback;
  void* context;
  bool reportable;

  static HostReporter For(HostCallbackRoutine callback, void* context, int32_t hostType, bool loggingEnabled) {
    return {callback, context, hostType != ZQDSPAPI_HOST_APO || loggingEnabled};
  }
  // printf-style 8-bit text; longer texts are cut at 1023 bytes.
  void Report(const char* format, ...) const;
  // The notice that setup ended without a DSP transport: (context, -1, -1, null).
  void NoTransport() const {
    if (callback) callback(context, -1, -1, nullptr);
  }
};

}  // namespace zq
