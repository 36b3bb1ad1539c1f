#include <cstdio>
#include <unistd.h>

#include "platform/debug_output.h"
#include "platform/text.h"

namespace zq::platform {

// Standard error stands in for the debugger. The text is encoded on the stack in
// UTF-8 and written with one write() so that lines of several threads do not mix.
void WriteDebugOutput(const wchar_t* text) {
  if (!text) return;
  char buffer[4 * 4096];
  size_t used = 0;
  for (const wchar_t* p = text; *p && used + 4 < sizeof buffer; ++p) {
    const char32_t cp = static_cast<char32_t>(*p);
    if (cp < 0x80) {
      buffer[used++] = static_cast<char>(cp);
    } else if (cp < 0x800) {
      buffer[used++] = static_cast<char>(0xC0 | (cp >> 6));
      buffer[used++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      buffer[used++] = static_cast<char>(0xE0 | (cp >> 12));
      buffer[used++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      buffer[used++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      buffer[used++] = static_cast<char>(0xF0 | (cp >> 18));
      buffer[used++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      buffer[used++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      buffer[used++] = static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  const ssize_t ignored = write(STDERR_FILENO, buffer, used);
  (void)ignored;
}

}  // namespace zq::platform
