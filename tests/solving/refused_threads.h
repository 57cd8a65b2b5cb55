// Threads refused as on a machine out of address space for stacks or out of threads: once a
// test allows only `allowed` more, pthread_create (which std::thread calls) fails with EAGAIN.
// The test program's own definition comes first in the dynamic lookup, so every thread the
// program makes passes here; without a RefusedThreads in scope it makes them as usual.
//
//   const RefusedThreads refused(2);   // two more threads, then EAGAIN
#pragma once

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>

namespace gauss::testing {

inline std::atomic<int> threadsAllowed{-1};  // -1: no limit

class RefusedThreads {
 public:
  explicit RefusedThreads(int allowed) { threadsAllowed = allowed; }
  ~RefusedThreads() { threadsAllowed = -1; }
  RefusedThreads(const RefusedThreads&) = delete;
  RefusedThreads& operator=(const RefusedThreads&) = delete;
};

}  // namespace gauss::testing

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) noexcept {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  int allowed = gauss::testing::threadsAllowed.load();
  while (allowed >= 0) {
    if (allowed == 0) {
      return EAGAIN;
    }
    if (gauss::testing::threadsAllowed.compare_exchange_weak(allowed, allowed - 1)) {
      break;
    }
  }
  return create(thread, attributes, start, argument);
}
