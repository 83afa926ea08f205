// The held setup file seen as the package code's byte source: every read of
// the package goes through the held handle, in the pieces the reader asks for.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "package/byte_source.h"
#include "package/errors.h"
#include "platform/platform.h"

namespace setup::package {

// Reads the held file at offsets; ranges outside its size (as it was when
// opened) raise PackageError, read errors of the system platform::ReadError.
class SetupFileSource final : public ByteSource {
 public:
  explicit SetupFileSource(platform::HeldFile& file) : file_(file), size_(file.Size()) {}
  std::uint64_t Size() const override { return size_; }
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    if (!RangeInside(offset, out.size(), size_))
      throw PackageError("a read at offset " + std::to_string(offset) + " reaches outside the setup file");
    if (!out.empty()) file_.ReadAt(offset, out);
  }

 private:
  platform::HeldFile& file_;
  std::uint64_t size_;
};

}  // namespace setup::package
