#pragma once
// The host's notification routine: (context, first code, second code, 8-bit text or null).
#include <cstdint>

namespace zq {
using HostCallbackRoutine = void (*)(void* context, int32_t first, int32_t second, const char* text);
}
