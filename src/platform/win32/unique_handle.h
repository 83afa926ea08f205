// RAII ownership of Win32 kernel object handles (files, mappings, processes,
// threads, access tokens): CloseHandle when the owner goes away.
#pragma once
#include <utility>

#include "platform/win32/windows_api.h"

namespace setup::platform::win32 {

// Owns one kernel handle; both nullptr and INVALID_HANDLE_VALUE mean "none".
class UniqueHandle {
 public:
  UniqueHandle() = default;
  // Takes ownership of `handle` (which may be empty).
  explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  ~UniqueHandle() { Reset(); }

  // The owned handle (still owned).
  HANDLE Get() const { return handle_; }
  // True when a handle is owned.
  bool Valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  explicit operator bool() const { return Valid(); }
  // Closes the owned handle, if any.
  void Reset() {
    if (Valid()) ::CloseHandle(handle_);
    handle_ = nullptr;
  }
  // Address to receive a new handle from an API's out-parameter; closes the
  // handle owned so far.
  HANDLE* Receive() {
    Reset();
    return &handle_;
  }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace setup::platform::win32
