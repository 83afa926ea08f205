// The error setupkit raises for anything the user has to fix: a bad manifest,
// a missing file, a setup file that is not sound. Its text is the message.
#pragma once
#include <stdexcept>

namespace setupkit {

// A failure reported to the user as "setupkit: <what()>", exit code 1.
class KitError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace setupkit
