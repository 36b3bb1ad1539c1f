#pragma once
// Key tokens of the host's command line, such as "presetver:12".
#include <cstdint>
#include <string>

namespace zq {

// The text after the first occurrence of `key` (case-sensitive) up to the next space
// or the end; empty when the key is absent. A null line counts as empty.
std::string CommandLineValue(const char* commandLine, const char* key);

// Leading white space skipped, an optional sign, then decimal digits up to the first
// other character; no digits give 0. Values beyond the int32 range saturate.
int32_t ParseDecimal(const std::string& text);

}  // namespace zq
