#include "boardlink/host_report.h"

#include <cstdarg>
#include <cstdio>

namespace zq {

void HostReporter::Report(const char* format, ...) const {
  if (!reportable || !callback) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  callback(context, 0, -1, text);
}

}  // namespace zq
