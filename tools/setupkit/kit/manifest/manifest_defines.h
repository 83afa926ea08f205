// Values from the build in the manifest: ${NAME} stands for a define (given
// with --define NAME=VALUE, else the manifest's [defines] default),
// ${env:NAME} for an environment variable, and $${ for a literal "${".
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace setupkit {

// Looks up an environment variable; nothing when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The process's own environment.
std::optional<std::string> ProcessEnvironment(const std::string& name);

// Whether `name` may name a define: a letter or "_", then letters, digits and "_".
bool IsDefineName(std::string_view name);

// "NAME=VALUE" from the command line as its two halves; raises KitError
// ("--define ...: ...") when there is no "=" or the name is not a define name.
std::pair<std::string, std::string> ParseDefineArgument(std::string_view argument);

// Replaces the ${...} of manifest texts and remembers what it used.
class DefineExpander {
 public:
  // `given` (from the command line) wins over `defaults` (the manifest's [defines]).
  DefineExpander(std::map<std::string, std::string> defaults, std::map<std::string, std::string> given,
                 EnvironmentLookup environment);

  // `text` with every ${NAME}, ${env:NAME} and $${ replaced. Raises KitError
  // with what is wrong (an undefined name, an unset variable, a "${" without
  // its "}", a name that is no define name), without a place.
  std::string Expand(std::string_view text);

  // ${env:NAME} and $${ only, for the [defines] defaults themselves.
  std::string ExpandEnvironmentOnly(std::string_view text);

  // Every value used, by name ("VERSION", "env:BUILD_NUMBER").
  const std::map<std::string, std::string>& used() const { return used_; }

 private:
  std::string Replace(std::string_view text, bool definesToo);

  std::map<std::string, std::string> defaults_;
  std::map<std::string, std::string> given_;
  EnvironmentLookup environment_;
  std::map<std::string, std::string> used_;
};

}  // namespace setupkit
