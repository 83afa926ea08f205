// StopCleanup on POSIX: the stop signals are blocked in every thread of the
// build and taken by one thread with sigtimedwait, so the cleanup runs as
// ordinary code (locks, file deletion) rather than in a signal handler.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <thread>

#include "kit/io/workspace.h"

namespace setupkit {

struct StopCleanup::Impl {
  sigset_t stops;
  sigset_t before;
  std::atomic<bool> done{false};
  std::thread waiter;
};

StopCleanup::StopCleanup() : impl_(new Impl) {
  sigemptyset(&impl_->stops);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&impl_->stops, s);
  // Threads made from now on inherit the mask: none of them takes a stop.
  pthread_sigmask(SIG_BLOCK, &impl_->stops, &impl_->before);
  impl_->waiter = std::thread([impl = impl_] {
    const timespec tick{0, 100 * 1000 * 1000};
    while (!impl->done.load()) {
      const int s = sigtimedwait(&impl->stops, nullptr, &tick);
      if (s < 0) continue;  // the tick, or EINTR
      DeleteTemporariesForExit();
      // End as the signal asks, so the caller sees the signal.
      signal(s, SIG_DFL);
      sigset_t one;
      sigemptyset(&one);
      sigaddset(&one, s);
      pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
      raise(s);
    }
  });
}

StopCleanup::~StopCleanup() {
  impl_->done = true;
  impl_->waiter.join();
  pthread_sigmask(SIG_SETMASK, &impl_->before, nullptr);
  delete impl_;
}

}  // namespace setupkit
