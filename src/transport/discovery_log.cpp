/*
 * Turns HRESULTs and GUIDs into log text and writes flushed lines; Failure builds its line on
 * ResultText.
 */
#include "transport/discovery_log.h"

#include <cstdio>

namespace zq::discovery_log {

std::string ResultText(int32_t result) {
  char text[16];
  // The unsigned cast prints a negative result as eight digits, which fit the 16 bytes with prefix
  // and zero.
  std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(result));
  return text;
}

std::string GuidText(const platform::Guid& guid) {
  char text[48];
  // 37 characters and the zero byte, within the 48.
  std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", static_cast<unsigned>(guid.data1),
                static_cast<unsigned>(guid.data2), static_cast<unsigned>(guid.data3), guid.data4[0], guid.data4[1],
                guid.data4[2], guid.data4[3], guid.data4[4], guid.data4[5], guid.data4[6], guid.data4[7]);
  return text;
}

void Line(std::ostream& log, std::string_view text) { log << text << std::endl; }

void Failure(std::ostream& log, std::string_view what, int32_t result) {
  log << what << " Result: " << ResultText(result) << std::endl;
}

}  // namespace zq::discovery_log
