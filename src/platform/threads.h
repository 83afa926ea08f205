// Threads, locks and condition variables for the portable code. The setup's
// Windows builds use mingw-w64's win32 thread model, whose C++ library has no
// std::thread, std::mutex or std::condition_variable, so the portable code
// uses these small classes instead: Windows threads, slim reader/writer locks
// and condition variables in the Windows builds
// (platform/win32/win32_threads.cpp), the C++ library's own natively
// (platform/threads/std_threads.cpp), where the unit tests run them with real
// threads.
#pragma once
#include <exception>
#include <functional>
#include <memory>
#include <mutex>  // std::unique_lock, std::lock_guard (usable with Mutex)

namespace setup::platform {

// A non-recursive mutual-exclusion lock; usable with std::lock_guard and
// std::unique_lock.
class Mutex {
 public:
  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  // Waits until the lock is free and takes it.
  void lock();
  // Releases the lock, which this thread holds.
  void unlock();

 private:
  friend class ConditionVariable;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Lets threads wait, with a Mutex held, until another thread signals them.
class ConditionVariable {
 public:
  ConditionVariable();
  ~ConditionVariable();
  ConditionVariable(const ConditionVariable&) = delete;
  ConditionVariable& operator=(const ConditionVariable&) = delete;
  // Releases the lock, waits for a signal (or a spurious wake-up) and takes
  // the lock again.
  void wait(std::unique_lock<Mutex>& lock);
  // Waits until `ready()` is true; `ready` is tested with the lock held.
  template <class Predicate>
  void wait(std::unique_lock<Mutex>& lock, Predicate ready) {
    while (!ready()) wait(lock);
  }
  // As wait, but gives up after `milliseconds`; false when it timed out.
  bool wait_for_ms(std::unique_lock<Mutex>& lock, unsigned milliseconds);
  // Wakes one waiting thread.
  void notify_one();
  // Wakes every waiting thread.
  void notify_all();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// One thread running `work`. The owner joins it: Join() waits for the end and
// rethrows what `work` raised; the destructor waits too, dropping any error.
class Thread {
 public:
  // Starts a new thread running `work`. Raises std::runtime_error when no
  // thread can be started.
  explicit Thread(std::function<void()> work);
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  // Waits for the thread to end; rethrows the exception `work` ended with.
  // Further calls return at once.
  void Join();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The number of processors this process may run on (its affinity), at least 1.
unsigned ProcessorCount();

}  // namespace setup::platform
