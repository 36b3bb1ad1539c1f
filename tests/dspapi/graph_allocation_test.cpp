// Initialisation when memory runs out: every allocation of ZQDSPAPI_Initialize's work is
// made to fail in turn; each failure must give no graph and leave nothing allocated.
// The program replaces the global operator new to count live blocks and fail on demand.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "dspapi/audio_graph.h"
#include "support/test_environment.h"

// This program's operator new and delete are malloc and free underneath; g++ sees a
// free of what a new returned and warns though the two are replaced as a pair.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

std::atomic<int64_t> g_live{0};
thread_local int64_t t_failCountdown = 0;  // 0: never fail; n: the n-th allocation fails

void* Allocate(std::size_t size) {
  if (t_failCountdown > 0 && --t_failCountdown == 0) return nullptr;
  void* p = std::malloc(size ? size : 1);
  if (p) g_live.fetch_add(1, std::memory_order_relaxed);
  return p;
}

void Release(void* p) {
  if (!p) return;
  g_live.fetch_sub(1, std::memory_order_relaxed);
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

namespace zq {
namespace {

TEST(GraphAllocationFailure, EveryFailedAllocationGivesNoGraphAndLeavesNothingBehind) {
  test::TestRegistry registry;
  for (const char* platform : {"iSST", "RTKUSB"}) {
    // Process-wide records (tables, counters) are made by the first graph: warm up.
    FreeGraph(InitializeGraph(0, platform, "presetver:3", nullptr, nullptr, 2));
    bool built = false;
    for (int64_t failAt = 1; failAt < 10000 && !built; ++failAt) {
      SCOPED_TRACE(testing::Message() << platform << ", allocation " << failAt << " fails");
      const int64_t before = g_live.load();
      t_failCountdown = failAt;
      AudioGraph* graph = InitializeGraph(0, platform, "presetver:3", nullptr, nullptr, 2);
      const bool allocationFailed = t_failCountdown == 0;
      t_failCountdown = 0;
      if (graph) {
        EXPECT_FALSE(allocationFailed) << "a failed allocation still gave a graph";
        FreeGraph(graph);
        built = true;
      }
      ASSERT_EQ(g_live.load(), before) << "blocks left allocated";
    }
    EXPECT_TRUE(built);
  }
}

}  // namespace
}  // namespace zq
