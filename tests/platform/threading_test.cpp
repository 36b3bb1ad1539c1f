#include "platform/threading.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/clock.h"

namespace zq::platform {
namespace {

TEST(EventTest, WaitForAnyAnswersTheLowestSignalledIndexAndManualResetStaysSet) {
  Event exit(true, false), work(true, false);
  Event* both[] = {&exit, &work};
  EXPECT_EQ(WaitForAnyEvent(both, 2, 10), kWaitTimeout);
  work.Set();
  EXPECT_EQ(WaitForAnyEvent(both, 2, 1000), kWaitObject0 + 1);
  EXPECT_EQ(WaitForAnyEvent(both, 2, 0), kWaitObject0 + 1) << "manual reset: still set";
  exit.Set();
  EXPECT_EQ(WaitForAnyEvent(both, 2, 0), kWaitObject0);
  exit.Reset();
  work.Reset();
  EXPECT_EQ(WaitForAnyEvent(both, 2, 0), kWaitTimeout);
  Event initiallySet(true, true);
  EXPECT_EQ(WaitForEvent(initiallySet, 0), kWaitObject0);
}

TEST(EventTest, SetFromAnotherThreadWakesTheWaiter) {
  Event a(true, false), b(true, false);
  Event* both[] = {&a, &b};
  Thread setter;
  ASSERT_TRUE(setter.Start(
      [](void* p) -> uint32_t {
        SleepMs(20);
        static_cast<Event*>(p)->Set();
        return 0;
      },
      &b));
  EXPECT_EQ(WaitForAnyEvent(both, 2, 5000), kWaitObject0 + 1);
  EXPECT_EQ(setter.Join(5000), kWaitObject0);
}

TEST(ThreadTest, JoinTimesOutOnABlockedThreadWhichCanBeAbandoned) {
  // Never destroyed: the abandoned thread may still touch it after the test ends.
  static Event& release = *new Event(true, false);
  auto* thread = new Thread;
  ASSERT_TRUE(thread->Start([](void*) -> uint32_t { return WaitForEvent(release, kInfinite); }, nullptr));
  EXPECT_EQ(thread->Join(30), kWaitTimeout);
  EXPECT_TRUE(thread->Running());
  thread->Abandon();
  delete thread;  // the abandoned thread keeps running on its own
  release.Set();
}

TEST(LockTest, IsRecursiveLikeACriticalSection) {
  Lock lock;
  LockGuard outer(lock);
  LockGuard inner(lock);
  SUCCEED();
}

TEST(ClockTest, CountersMoveForward) {
  const int64_t before = PerformanceCounter();
  SleepMs(2);
  EXPECT_GT(PerformanceCounter(), before);
  EXPECT_GT(PerformanceFrequency(), 0);
}

}  // namespace
}  // namespace zq::platform
