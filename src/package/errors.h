// The error raised by the package format code for damaged or unusable data.
#pragma once
#include <stdexcept>
#include <string>

namespace setup::package {

// Raised for damaged bzip2 data, positions outside the image, broken limits
// and every other reason a package cannot be used.
class PackageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace setup::package
