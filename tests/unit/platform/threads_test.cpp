// The thread classes the portable code uses: real threads, a lock that keeps
// a shared counter exact, a condition variable hand-over, errors carried to
// Join.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/threads.h"

namespace setup::platform {
namespace {

TEST(Threads, LockKeepsCountExactAcrossThreads) {
  Mutex mutex;
  long counter = 0;
  {
    std::vector<std::unique_ptr<Thread>> threads;
    for (int t = 0; t < 4; ++t) {
      threads.push_back(std::make_unique<Thread>([&] {
        for (int i = 0; i < 20000; ++i) {
          std::lock_guard guard(mutex);
          ++counter;
        }
      }));
    }
    for (auto& thread : threads) thread->Join();
  }
  EXPECT_EQ(counter, 80000);
}

TEST(Threads, ConditionVariableHandsOverAndTimesOut) {
  Mutex mutex;
  ConditionVariable ready;
  int value = 0;
  Thread producer([&] {
    std::lock_guard guard(mutex);
    value = 42;
    ready.notify_all();
  });
  {
    std::unique_lock lock(mutex);
    ready.wait(lock, [&] { return value != 0; });
    EXPECT_EQ(value, 42);
    EXPECT_FALSE(ready.wait_for_ms(lock, 10));
  }
  producer.Join();
}

TEST(Threads, JoinRethrowsTheWorksError) {
  Thread failing([] { throw std::runtime_error("disk full"); });
  EXPECT_THROW(failing.Join(), std::runtime_error);
  EXPECT_NO_THROW(failing.Join());
  EXPECT_GE(ProcessorCount(), 1u);
}

}  // namespace
}  // namespace setup::platform
