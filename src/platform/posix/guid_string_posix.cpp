#include "platform/guid_string.h"

namespace zq::platform {

std::optional<Guid> ParseGuidString(const wchar_t* text) {
  if (!text) return std::nullopt;
  return ParseGuid(text);
}

}  // namespace zq::platform
