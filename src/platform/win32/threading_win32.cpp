/*
 * Events, threads and a lock built on Win32 handles and a critical section, each kept in an Impl
 * that its object owns. Thread::Start passes the routine and its parameter through a heap record
 * to ThreadEntry, which runs on the new thread. Join waits for that thread up to a time limit,
 * Abandon ends it by force, and the destructor of a thread not abandoned waits without limit.
 */
#include <windows.h>

#include <new>

#include "platform/threading.h"

namespace zq::platform {

uint32_t CurrentThreadId() { return GetCurrentThreadId(); }

struct Event::Impl {
  HANDLE handle = nullptr;
  bool manualReset = true;
};

Event::Event(bool manualReset, bool initiallySignalled) : impl_(std::make_unique<Impl>()) {
  impl_->manualReset = manualReset;
  impl_->handle = CreateEventW(nullptr, manualReset, initiallySignalled, nullptr);
}

Event::~Event() {
  if (impl_->handle) CloseHandle(impl_->handle);
}

void Event::Set() { SetEvent(impl_->handle); }
void Event::Reset() { ResetEvent(impl_->handle); }

bool Event::IsSet() const {
  if (WaitForSingleObject(impl_->handle, 0) != WAIT_OBJECT_0) return false;
  // Testing an auto-reset event consumes its signal: give it back.
  if (!impl_->manualReset) SetEvent(impl_->handle);
  return true;
}

uint32_t WaitForAnyEvent(Event* const* events, uint32_t count, uint32_t timeoutMs) {
  if (!events || count == 0 || count > MAXIMUM_WAIT_OBJECTS) return kWaitFailed;
  HANDLE handles[MAXIMUM_WAIT_OBJECTS];
  for (uint32_t i = 0; i < count; ++i) {
    if (!events[i] || !events[i]->impl()->handle) return kWaitFailed;
    handles[i] = events[i]->impl()->handle;
  }
  // The result is the index of the signalled event, the lowest one if several are: with events 1
  // and 2 set it is 1. Only that event is consumed if it is auto-reset.
  return WaitForMultipleObjects(count, handles, FALSE, timeoutMs);
}

uint32_t WaitForEvent(Event& event, uint32_t timeoutMs) { return WaitForSingleObject(event.impl()->handle, timeoutMs); }

namespace {
// Handed to the new thread, which frees it; a thread terminated before it ran leaks
// these two words rather than leaving the Thread object in use by a dead thread.
struct StartData {
  Thread::Routine routine;
  void* parameter;
};

DWORD WINAPI ThreadEntry(LPVOID argument) {
  const StartData start = *static_cast<StartData*>(argument);
  // Freed before the routine runs, so a thread abandoned inside its routine leaks no record.
  delete static_cast<StartData*>(argument);
  return start.routine(start.parameter);
}
}  // namespace

struct Thread::Impl {
  HANDLE handle = nullptr;
};

Thread::Thread() = default;

Thread::~Thread() {
  if (impl_ && impl_->handle) {
    // The routine must be able to finish by itself at this point, or this blocks forever.
    WaitForSingleObject(impl_->handle, INFINITE);
    CloseHandle(impl_->handle);
  }
}

bool Thread::Start(Routine routine, void* parameter) {
  // A finished or joined thread still has its Impl, so the object can start again only after
  // Abandon.
  if (impl_ || !routine) return false;
  auto* start = new (std::nothrow) StartData{routine, parameter};
  if (!start) return false;
  HANDLE handle = CreateThread(nullptr, 0, ThreadEntry, start, 0, nullptr);
  if (!handle) {
    delete start;
    return false;
  }
  impl_ = std::make_unique<Impl>();
  impl_->handle = handle;
  return true;
}

uint32_t Thread::Join(uint32_t timeoutMs) {
  if (!impl_) return kWaitFailed;
  return WaitForSingleObject(impl_->handle, timeoutMs);
}

void Thread::Abandon() {
  if (!impl_) return;
  // The thread gets no chance to clean up: a lock it holds stays held and its destructors do not
  // run.
  TerminateThread(impl_->handle, static_cast<DWORD>(-1));  // the exit code of a thread given up
  CloseHandle(impl_->handle);
  impl_.reset();
}

bool Thread::Running() const { return impl_ && WaitForSingleObject(impl_->handle, 0) == WAIT_TIMEOUT; }

struct Lock::Impl {
  CRITICAL_SECTION section;
};

// The owning thread may acquire the lock again without blocking; each Acquire needs its own
// Release.
Lock::Lock() : impl_(std::make_unique<Impl>()) { InitializeCriticalSection(&impl_->section); }
Lock::~Lock() { DeleteCriticalSection(&impl_->section); }
void Lock::Acquire() { EnterCriticalSection(&impl_->section); }
void Lock::Release() { LeaveCriticalSection(&impl_->section); }

}  // namespace zq::platform
