/*
 * Extracts the text behind a key from a command line and converts decimal text to an int32,
 * keeping no state between calls.
 */
#include "boardlink/command_line.h"

#include <cctype>
#include <cstring>

namespace zq {

std::string CommandLineValue(const char* commandLine, const char* key) {
  if (!commandLine || !key || !*key) return {};
  const char* found = std::strstr(commandLine, key);
  if (!found) return {};
  const char* value = found + std::strlen(key);
  const char* end = std::strchr(value, ' ');
  return end ? std::string(value, end) : std::string(value);
}

int32_t ParseDecimal(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    // Clamping after each digit to 2147483648 keeps long input from overflowing the int64, yet
    // still lets a negative sign reach -2147483648 exactly.
    if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(value);
}

}  // namespace zq
