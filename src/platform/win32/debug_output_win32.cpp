#include <windows.h>

#include "platform/debug_output.h"

namespace zq::platform {

void WriteDebugOutput(const wchar_t* text) {
  if (text) OutputDebugStringW(text);
}

}  // namespace zq::platform
