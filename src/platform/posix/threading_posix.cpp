/*
 * Builds events, threads and a lock from the C++ standard library. Event::Set marks the event and
 * wakes its registered waiters; WaitForAnyEvent registers one waiter with all its events, tests
 * them, sleeps if none is set, and deregisters before it tries again or returns. A thread's record
 * is shared by its owner and the running routine, and two flags under its lock decide which of
 * them deletes it. Where an event lock and a waiter lock are both held, the event lock is taken
 * first.
 */
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/threading.h"

namespace zq::platform {

uint32_t CurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

// Each event keeps a list of waiters; a waiter is woken through its own condition
// variable, which lets one wait cover several events (WaitForMultipleObjects).
namespace {
// Lives on the stack of WaitForAnyEvent, so it must be off every event's list before that function
// returns.
struct Waiter {
  std::mutex lock;
  std::condition_variable wake;
  bool woken = false;
  void Wake() {
    std::lock_guard guard(lock);
    woken = true;
    wake.notify_all();
  }
};
}  // namespace

struct Event::Impl {
  std::mutex lock;
  bool signalled = false;
  bool manualReset = true;
  std::vector<Waiter*> waiters;
};

Event::Event(bool manualReset, bool initiallySignalled) : impl_(std::make_unique<Impl>()) {
  impl_->manualReset = manualReset;
  impl_->signalled = initiallySignalled;
}
Event::~Event() = default;

void Event::Set() {
  std::lock_guard guard(impl_->lock);
  impl_->signalled = true;
  // The event lock stays held during the wake-ups. A waiter needs the same lock to deregister, so
  // it cannot vanish while Wake uses it.
  for (Waiter* w : impl_->waiters) w->Wake();
}

void Event::Reset() {
  std::lock_guard guard(impl_->lock);
  impl_->signalled = false;
}

bool Event::IsSet() const {
  std::lock_guard guard(impl_->lock);
  return impl_->signalled;
}

uint32_t WaitForAnyEvent(Event* const* events, uint32_t count, uint32_t timeoutMs) {
  if (count == 0 || !events) return kWaitFailed;
  Waiter waiter;
  // Fixed once, so that repeated rounds of the loop do not lengthen the time-out.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Register first, then test: a Set between the test and the sleep still wakes us.
    for (uint32_t i = 0; i < count; ++i) {
      std::lock_guard guard(events[i]->impl()->lock);
      events[i]->impl()->waiters.push_back(&waiter);
    }
    uint32_t result = kWaitTimeout;
    // The lowest signalled index wins, and the scan stops there so that later auto-reset events
    // keep their signal.
    for (uint32_t i = 0; i < count && result == kWaitTimeout; ++i) {
      Event::Impl* e = events[i]->impl();
      std::lock_guard guard(e->lock);
      if (e->signalled) {
        // Test and reset happen under one lock, so a single waiter takes each auto-reset signal.
        if (!e->manualReset) e->signalled = false;
        result = kWaitObject0 + i;
      }
    }
    if (result == kWaitTimeout) {
      std::unique_lock guard(waiter.lock);
      if (timeoutMs == kInfinite) {
        // The flag covers a Wake that came before the sleep began, as well as spurious wake-ups.
        waiter.wake.wait(guard, [&] { return waiter.woken; });
      } else {
        waiter.wake.wait_until(guard, deadline, [&] { return waiter.woken; });
      }
      // Being woken is only a hint: another waiter may have taken an auto-reset signal first, so
      // the next round tests the events again.
      waiter.woken = false;
    }
    for (uint32_t i = 0; i < count; ++i) {
      Event::Impl* e = events[i]->impl();
      std::lock_guard guard(e->lock);
      // remove clears every entry of this waiter, also when the caller listed the same event
      // twice.
      e->waiters.erase(std::remove(e->waiters.begin(), e->waiters.end(), &waiter), e->waiters.end());
    }
    if (result != kWaitTimeout) return result;
    if (timeoutMs != kInfinite && std::chrono::steady_clock::now() >= deadline) return kWaitTimeout;
  }
}

uint32_t WaitForEvent(Event& event, uint32_t timeoutMs) {
  Event* events[] = {&event};
  return WaitForAnyEvent(events, 1, timeoutMs);
}

struct Thread::Impl {
  std::thread thread;
  std::mutex lock;
  std::condition_variable finished;
  bool done = false;
  bool abandoned = false;  // the thread deletes this record when it ends
};

Thread::Thread() = default;

Thread::~Thread() {
  if (impl_ && impl_->thread.joinable()) {
    // Destroying a started thread object blocks until its routine ends, unless it was abandoned.
    Join(kInfinite);
  }
}

bool Thread::Start(Routine routine, void* parameter) {
  // Join keeps the record, so a joined object cannot be started again.
  if (impl_) return false;
  impl_.reset(new Impl);
  Impl* self = impl_.get();
  try {
    self->thread = std::thread([self, routine, parameter] {
      routine(parameter);
      bool orphaned = false;
      {
        std::lock_guard guard(self->lock);
        self->done = true;
        // Setting done and reading abandoned under one lock leaves exactly one side to delete the
        // record: Abandon if it finds done set, this thread otherwise.
        orphaned = self->abandoned;
        self->finished.notify_all();
      }
      if (orphaned) delete self;
    });
  } catch (...) {
    // std::thread throws when no thread can be created; dropping the record allows another Start.
    impl_.reset();
    return false;
  }
  return true;
}

uint32_t Thread::Join(uint32_t timeoutMs) {
  if (!impl_) return kWaitFailed;
  {
    std::unique_lock guard(impl_->lock);
    if (timeoutMs == kInfinite) {
      impl_->finished.wait(guard, [&] { return impl_->done; });
    } else if (!impl_->finished.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return impl_->done; })) {
      return kWaitTimeout;
    }
  }
  // done is set shortly before the thread really ends, so join waits out the rest. A later Join
  // finds the thread no longer joinable and succeeds at once.
  if (impl_->thread.joinable()) impl_->thread.join();
  return kWaitObject0;
}

void Thread::Abandon() {
  if (!impl_) return;
  // A running thread still uses its Impl (lock, flag): it is detached and deletes the
  // Impl itself when its routine returns. One that has just ended is joined.
  Impl* self = impl_.release();
  {
    std::lock_guard guard(self->lock);
    if (!self->done) {
      self->abandoned = true;
      self->thread.detach();
      return;
    }
  }
  if (self->thread.joinable()) self->thread.join();
  delete self;
}

bool Thread::Running() const {
  if (!impl_) return false;
  std::lock_guard guard(impl_->lock);
  return !impl_->done;
}

struct Lock::Impl {
  // The owning thread may acquire the lock again and must release it as many times.
  std::recursive_mutex mutex;
};
Lock::Lock() : impl_(std::make_unique<Impl>()) {}
Lock::~Lock() = default;
void Lock::Acquire() { impl_->mutex.lock(); }
void Lock::Release() { impl_->mutex.unlock(); }

}  // namespace zq::platform
