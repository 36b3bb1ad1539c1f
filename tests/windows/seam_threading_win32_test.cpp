// Threads, manual-reset events, waits with time-out, termination and the lock through
// the seam's Win32 side.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/clock.h"
#include "platform/threading.h"

namespace zq::platform {
namespace {

// Checks events, threads and the recursive lock with real threads and short waits. A zero time-out
// polls a state without blocking, while the longer ones either prove that something is still
// blocked or bound how long it may take to finish. Worker and its thread function serve both
// thread tests: the function waits on an event and counts only once it gets past it. Elapsed time
// is multiplied by 1000 before the division, which keeps fractions of a second.
int64_t ElapsedMs(int64_t start) { return (PerformanceCounter() - start) * 1000 / PerformanceFrequency(); }

TEST(Win32EventTest, ManualResetEventWakesEveryWaitUntilReset) {
  Event exit(true, false), work(true, false);
  Event* events[] = {&exit, &work};
  EXPECT_EQ(WaitForAnyEvent(events, 2, 0), kWaitTimeout);
  work.Set();
  // The result carries the index of the signalled event, and work is at index 1.
  EXPECT_EQ(WaitForAnyEvent(events, 2, 0), kWaitObject0 + 1);
  EXPECT_EQ(WaitForAnyEvent(events, 2, 0), kWaitObject0 + 1) << "a manual-reset event stays signalled";
  exit.Set();
  EXPECT_EQ(WaitForAnyEvent(events, 2, 0), kWaitObject0) << "the lowest signalled index wins";
  exit.Reset();
  work.Reset();
  EXPECT_FALSE(work.IsSet());
  EXPECT_EQ(WaitForAnyEvent(events, 2, 0), kWaitTimeout);
}

TEST(Win32EventTest, AutoResetEventKeepsItsSignalWhenOnlyTested) {
  Event once(false, true);
  // IsSet comes before the waits on purpose: had it consumed the signal, the next wait would time
  // out.
  EXPECT_TRUE(once.IsSet());
  EXPECT_EQ(WaitForEvent(once, 0), kWaitObject0);
  EXPECT_EQ(WaitForEvent(once, 0), kWaitTimeout) << "the wait consumed the signal";
}

TEST(Win32EventTest, WaitEndsAfterItsTimeOut) {
  Event never(true, false);
  const int64_t start = PerformanceCounter();
  EXPECT_EQ(WaitForEvent(never, 60), kWaitTimeout);
  EXPECT_GE(ElapsedMs(start), 40) << "a wait may end up to a timer tick early";
}

// Shared between the test and its thread, hence the atomics. It must outlive the thread, so each
// test joins or abandons the thread before returning.
struct Worker {
  Event wake{true, false};
  std::atomic<int> woke{0};
  std::atomic<bool> started{false};
};

uint32_t WaitThenCount(void* parameter) {
  auto* worker = static_cast<Worker*>(parameter);
  worker->started = true;
  WaitForEvent(worker->wake, kInfinite);
  ++worker->woke;
  return 7;
}

TEST(Win32ThreadTest, JoinReportsTimeOutUntilTheThreadEnds) {
  Worker worker;
  Thread thread;
  ASSERT_TRUE(thread.Start(WaitThenCount, &worker));
  EXPECT_FALSE(thread.Start(WaitThenCount, &worker)) << "one thread per object";
  EXPECT_EQ(thread.Join(30), kWaitTimeout);
  EXPECT_TRUE(thread.Running());
  worker.wake.Set();
  EXPECT_EQ(thread.Join(5000), kWaitObject0);
  EXPECT_FALSE(thread.Running());
  EXPECT_EQ(worker.woke, 1);
}

TEST(Win32ThreadTest, AbandonTerminatesAThreadThatDoesNotEnd) {
  Worker worker;
  Thread thread;
  ASSERT_TRUE(thread.Start(WaitThenCount, &worker));
  while (!worker.started) SleepMs(1);
  // The thread is known to have started, so this time-out shows it blocked on wake rather than not
  // yet running.
  EXPECT_EQ(thread.Join(50), kWaitTimeout);
  thread.Abandon();
  EXPECT_FALSE(thread.Running());
  worker.wake.Set();
  // Wake is now set, so a thread that had survived would have 100 ms to get past its wait and
  // count.
  SleepMs(100);
  EXPECT_EQ(worker.woke, 0) << "the terminated thread never ran on";
}

uint32_t TakeLock(void* parameter) {
  auto* lock = static_cast<Lock*>(parameter);
  // The guard releases on return, so a successful join means the lock was both taken and given
  // back.
  LockGuard guard(*lock);
  return 0;
}

TEST(Win32LockTest, RecursiveForItsOwnerAndExclusiveForOthers) {
  Lock lock;
  lock.Acquire();
  lock.Acquire();  // a critical section may be entered again by its owner
  Thread other;
  ASSERT_TRUE(other.Start(TakeLock, &lock));
  // Two acquires less one release leave the lock held once, so the other thread must still wait.
  lock.Release();
  EXPECT_EQ(other.Join(100), kWaitTimeout) << "still held once";
  lock.Release();
  EXPECT_EQ(other.Join(5000), kWaitObject0);
}

}  // namespace
}  // namespace zq::platform
