#include <windows.h>
#include <objbase.h>

#include <cstring>

#include "platform/guid_string.h"

namespace zq::platform {

std::optional<Guid> ParseGuidString(const wchar_t* text) {
  // Without its brace CLSIDFromString reads the text as a ProgID and looks it up in
  // the registry; only the GUID form is meant here.
  if (!text || text[0] != L'{') return std::nullopt;
  CLSID clsid{};
  if (FAILED(CLSIDFromString(const_cast<LPOLESTR>(text), &clsid))) return std::nullopt;
  Guid guid;
  static_assert(sizeof clsid == sizeof guid);
  std::memcpy(&guid, &clsid, sizeof guid);
  return guid;
}

}  // namespace zq::platform
