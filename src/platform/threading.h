#pragma once
// Threads, manual-reset events, waits with time-out and a lock.
#include <cstdint>
#include <memory>

namespace zq::platform {

constexpr uint32_t kWaitObject0 = 0;
constexpr uint32_t kWaitTimeout = 0x102;
constexpr uint32_t kWaitFailed = 0xFFFFFFFF;
constexpr uint32_t kInfinite = 0xFFFFFFFF;

uint32_t CurrentThreadId();

class Event {
 public:
  Event(bool manualReset, bool initiallySignalled);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  void Set();
  void Reset();
  bool IsSet() const;
  struct Impl;
  Impl* impl() const { return impl_.get(); }

 private:
  std::unique_ptr<Impl> impl_;
};

// WaitForMultipleObjects for any of the events: kWaitObject0 + index of the first
// signalled one, or kWaitTimeout.
uint32_t WaitForAnyEvent(Event* const* events, uint32_t count, uint32_t timeoutMs);
uint32_t WaitForEvent(Event& event, uint32_t timeoutMs);

class Thread {
 public:
  using Routine = uint32_t (*)(void* parameter);
  Thread();  // out of line: Impl is complete only in the implementation
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  bool Start(Routine routine, void* parameter);
  // kWaitObject0 when the thread ended within the time-out.
  uint32_t Join(uint32_t timeoutMs);
  // Gives up a thread that did not end: on Windows it is terminated; on POSIX, where a
  // thread cannot be stopped safely, it is detached and left to finish on its own.
  void Abandon();
  bool Running() const;
  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// A recursive lock, like a critical section.
class Lock {
 public:
  Lock();
  ~Lock();
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  void Acquire();
  void Release();
  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

class LockGuard {
 public:
  explicit LockGuard(Lock& lock) : lock_(lock) { lock_.Acquire(); }
  ~LockGuard() { lock_.Release(); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  Lock& lock_;
};

}  // namespace zq::platform
