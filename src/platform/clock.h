#pragma once
#include <cstdint>

namespace zq::platform {
int64_t PerformanceCounter();
int64_t PerformanceFrequency();
uint32_t TickCount();
void SleepMs(uint32_t ms);
}  // namespace zq::platform
