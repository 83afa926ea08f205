// The thread classes of platform/threads.h on Windows: CreateThread, slim
// reader/writer locks and condition variables (Windows Vista and later).
#include <stdexcept>
#include <utility>

#include "platform/threads.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/windows_api.h"

namespace setup::platform {

struct Mutex::Impl {
  SRWLOCK lock = SRWLOCK_INIT;
};

Mutex::Mutex() : impl_(std::make_unique<Impl>()) {}
Mutex::~Mutex() = default;
void Mutex::lock() { ::AcquireSRWLockExclusive(&impl_->lock); }
void Mutex::unlock() { ::ReleaseSRWLockExclusive(&impl_->lock); }

struct ConditionVariable::Impl {
  CONDITION_VARIABLE condition = CONDITION_VARIABLE_INIT;
};

ConditionVariable::ConditionVariable() : impl_(std::make_unique<Impl>()) {}
ConditionVariable::~ConditionVariable() = default;

void ConditionVariable::wait(std::unique_lock<Mutex>& lock) {
  ::SleepConditionVariableSRW(&impl_->condition, &lock.mutex()->impl_->lock, INFINITE, 0);
}

bool ConditionVariable::wait_for_ms(std::unique_lock<Mutex>& lock, unsigned milliseconds) {
  return ::SleepConditionVariableSRW(&impl_->condition, &lock.mutex()->impl_->lock, milliseconds, 0) != FALSE;
}

void ConditionVariable::notify_one() { ::WakeConditionVariable(&impl_->condition); }
void ConditionVariable::notify_all() { ::WakeAllConditionVariable(&impl_->condition); }

struct Thread::Impl {
  std::function<void()> work;
  std::exception_ptr error;
  win32::UniqueHandle thread;

  static DWORD WINAPI Run(void* self) {
    auto* impl = static_cast<Impl*>(self);
    try {
      impl->work();
    } catch (...) {
      impl->error = std::current_exception();
    }
    return 0;
  }

  void Wait() {
    if (thread) {
      ::WaitForSingleObject(thread.Get(), INFINITE);
      thread.Reset();
    }
  }
};

Thread::Thread(std::function<void()> work) : impl_(std::make_unique<Impl>()) {
  impl_->work = std::move(work);
  *impl_->thread.Receive() = ::CreateThread(nullptr, 0, &Impl::Run, impl_.get(), 0, nullptr);
  if (!impl_->thread) throw std::runtime_error("A thread could not be started");
}

Thread::~Thread() { impl_->Wait(); }

void Thread::Join() {
  impl_->Wait();
  if (auto error = std::exchange(impl_->error, nullptr)) std::rethrow_exception(error);
}

unsigned ProcessorCount() {
  DWORD_PTR process = 0, system = 0;
  unsigned count = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system)) {
    for (; process != 0; process &= process - 1) ++count;
  }
  if (count == 0) {
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    count = info.dwNumberOfProcessors;
  }
  return count > 0 ? count : 1;
}

}  // namespace setup::platform
