#pragma once
// Counts what the watched thread does that an audio thread must not: heap
// allocations, mutex locks, condition waits, sleeps and writes. The counting is done by
// interposing the C library's entry points in this test program.
#include <cstdint>

namespace zq::test {

struct ForbiddenCalls {
  int64_t allocations = 0;
  int64_t locks = 0;
  int64_t waits = 0;
  int64_t writes = 0;
  int64_t Total() const { return allocations + locks + waits + writes; }
};

// Counts the calls of the current thread between construction and Stop().
class AudioThreadWatch {
 public:
  AudioThreadWatch();
  ForbiddenCalls Stop();
};

}  // namespace zq::test
