// The error of an unpacked file that changed between its writing and its
// holding: another program replaced or wrote it, or holds it open for
// writing. The run must not use such a file.
#pragma once
#include <stdexcept>
#include <string>

namespace setup::install {

// Raised by HoldUnpackedFile; what() names the file and what happened.
class UnpackedFileChanged : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace setup::install
