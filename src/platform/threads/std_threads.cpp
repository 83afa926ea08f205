// The thread classes of platform/threads.h on the C++ library's own threads:
// the native builds (builder, unit tests).
#include <sched.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/threads.h"

namespace setup::platform {

struct Mutex::Impl {
  std::mutex mutex;
};

Mutex::Mutex() : impl_(std::make_unique<Impl>()) {}
Mutex::~Mutex() = default;
void Mutex::lock() { impl_->mutex.lock(); }
void Mutex::unlock() { impl_->mutex.unlock(); }

struct ConditionVariable::Impl {
  std::condition_variable_any condition;
};

ConditionVariable::ConditionVariable() : impl_(std::make_unique<Impl>()) {}
ConditionVariable::~ConditionVariable() = default;
void ConditionVariable::wait(std::unique_lock<Mutex>& lock) { impl_->condition.wait(lock); }
bool ConditionVariable::wait_for_ms(std::unique_lock<Mutex>& lock, unsigned milliseconds) {
  return impl_->condition.wait_for(lock, std::chrono::milliseconds(milliseconds)) == std::cv_status::no_timeout;
}
void ConditionVariable::notify_one() { impl_->condition.notify_one(); }
void ConditionVariable::notify_all() { impl_->condition.notify_all(); }

struct Thread::Impl {
  std::exception_ptr error;
  std::thread thread;
};

Thread::Thread(std::function<void()> work) : impl_(std::make_unique<Impl>()) {
  Impl* impl = impl_.get();
  try {
    impl->thread = std::thread([impl, work = std::move(work)] {
      try {
        work();
      } catch (...) {
        impl->error = std::current_exception();
      }
    });
  } catch (const std::system_error& e) {
    throw std::runtime_error(std::string("A thread could not be started: ") + e.what());
  }
}

Thread::~Thread() {
  if (impl_->thread.joinable()) impl_->thread.join();
}

void Thread::Join() {
  if (impl_->thread.joinable()) impl_->thread.join();
  if (auto error = std::exchange(impl_->error, nullptr)) std::rethrow_exception(error);
}

unsigned ProcessorCount() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? hardware : 1;
}

}  // namespace setup::platform
