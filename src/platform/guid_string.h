#pragma once
// GUID strings in the registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", parsed
// with the system's parser on Windows (CLSIDFromString) and with the equivalent strict
// parser of guid.h on POSIX.
#include <optional>

#include "platform/guid.h"

namespace zq::platform {

// Null, malformed or non-braced text (a ProgID, say): nullopt.
std::optional<Guid> ParseGuidString(const wchar_t* text);

}  // namespace zq::platform
