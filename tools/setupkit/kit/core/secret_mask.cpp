// Replacing environment values in shown texts by their names.
#include "kit/core/secret_mask.h"

#include <algorithm>

#include "kit/core/json_text.h"

namespace setupkit {

void SecretMask::Add(const std::string& name, const std::string& value) {
  if (value.size() < kShortestMasked) return;
  const std::string replacement = "${env:" + name + "}";
  const std::string quoted = JsonString(value);
  for (const std::string& form : {value, quoted.substr(1, quoted.size() - 2)}) {
    const bool known = std::any_of(values_.begin(), values_.end(), [&](const auto& v) { return v.first == form; });
    if (!known) values_.emplace_back(form, replacement);
  }
  std::stable_sort(values_.begin(), values_.end(),
                   [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
}

std::string SecretMask::Apply(std::string_view text) const {
  std::string out(text);
  for (const auto& [value, replacement] : values_) {
    for (std::size_t at = out.find(value); at != std::string::npos; at = out.find(value, at + replacement.size())) {
      out.replace(at, value.size(), replacement);
    }
  }
  return out;
}

}  // namespace setupkit
