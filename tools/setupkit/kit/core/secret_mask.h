// Keeping environment values out of everything setupkit prints. A manifest's
// ${env:NAME} often carries a secret (a certificate's password handed to the
// signing command), and a CI log masks only the secrets registered with it:
// every text setupkit shows passes through a SecretMask, which puts
// "${env:NAME}" where a value read from the environment stood.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace setupkit {

// The environment values read so far and the names they came from.
class SecretMask {
 public:
  // Values shorter than this are left alone: masking every "1" or "on" would
  // blot out the texts and hide nothing worth hiding.
  static constexpr std::size_t kShortestMasked = 4;

  // Remembers that `value` came from the environment variable `name`.
  void Add(const std::string& name, const std::string& value);

  // `text` with every remembered value (also as a JSON string's escaped
  // form) replaced by "${env:NAME}", longest values first.
  std::string Apply(std::string_view text) const;

 private:
  std::vector<std::pair<std::string, std::string>> values_;  // value (or its JSON form), replacement
};

}  // namespace setupkit
