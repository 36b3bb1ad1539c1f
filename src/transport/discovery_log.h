#pragma once
// Formatting of the search's log lines: HRESULTs as "0x" and lower-case hex without
// leading zeros, GUIDs in lower-case hex without the closing brace (the module list
// line writes its own), wide ids as UTF-8.
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/guid.h"

namespace zq::discovery_log {

std::string ResultText(int32_t result);          // "0x80004005"
std::string GuidText(const platform::Guid& guid);  // "{c18e2f7e-933d-4965-b7d1-1eef228d2af3"

// One message: the text, a line break and a flush.
void Line(std::ostream& log, std::string_view text);
// "<what> Result: 0x<hex>"
void Failure(std::ostream& log, std::string_view what, int32_t result);

}  // namespace zq::discovery_log
