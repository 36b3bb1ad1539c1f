#include "audio_thread_hooks.h"

#include <dlfcn.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {

thread_local bool t_watching = false;
thread_local zq::test::ForbiddenCalls t_calls;

template <typename Fn>
Fn Next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// Resolved before any test runs, so that no lookup happens while a thread is watched.
using MutexFn = int (*)(pthread_mutex_t*);
using CondWaitFn = int (*)(pthread_cond_t*, pthread_mutex_t*);
using CondTimedWaitFn = int (*)(pthread_cond_t*, pthread_mutex_t*, const timespec*);
using NanosleepFn = int (*)(const timespec*, timespec*);
using WriteFn = ssize_t (*)(int, const void*, size_t);
MutexFn g_lock = Next<MutexFn>("pthread_mutex_lock");
MutexFn g_trylock = Next<MutexFn>("pthread_mutex_trylock");
CondWaitFn g_condWait = Next<CondWaitFn>("pthread_cond_wait");
CondTimedWaitFn g_condTimedWait = Next<CondTimedWaitFn>("pthread_cond_timedwait");
NanosleepFn g_nanosleep = Next<NanosleepFn>("nanosleep");
WriteFn g_write = Next<WriteFn>("write");

void CountAllocation() {
  if (t_watching) ++t_calls.allocations;
}

}  // namespace

extern "C" {
void* malloc(size_t size) {
  CountAllocation();
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  CountAllocation();
  return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
  CountAllocation();
  return __libc_realloc(p, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  CountAllocation();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
  CountAllocation();
  *out = __libc_memalign(alignment, size);
  return *out ? 0 : 12;
}
int pthread_mutex_lock(pthread_mutex_t* m) {
  if (t_watching) ++t_calls.locks;
  return g_lock(m);
}
int pthread_mutex_trylock(pthread_mutex_t* m) {
  if (t_watching) ++t_calls.locks;
  return g_trylock(m);
}
int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
  if (t_watching) ++t_calls.waits;
  return g_condWait(c, m);
}
int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const timespec* t) {
  if (t_watching) ++t_calls.waits;
  return g_condTimedWait(c, m, t);
}
int nanosleep(const timespec* t, timespec* rest) {
  if (t_watching) ++t_calls.waits;
  return g_nanosleep(t, rest);
}
ssize_t write(int fd, const void* data, size_t size) {
  if (t_watching) ++t_calls.writes;
  return g_write(fd, data, size);
}
}

namespace zq::test {

AudioThreadWatch::AudioThreadWatch() {
  t_calls = {};
  t_watching = true;
}

ForbiddenCalls AudioThreadWatch::Stop() {
  t_watching = false;
  return t_calls;
}

}  // namespace zq::test
