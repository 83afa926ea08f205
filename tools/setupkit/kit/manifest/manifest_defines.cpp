// Expanding ${NAME}, ${env:NAME} and $${ in manifest texts.
#include "kit/manifest/manifest_defines.h"

#include <cstdlib>

#include "kit/core/diagnostic_codes.h"
#include "kit/core/kit_error.h"

namespace setupkit {
namespace {

bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNamePart(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

}  // namespace

std::optional<std::string> ProcessEnvironment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

bool IsDefineName(std::string_view name) {
  if (name.empty() || !IsNameStart(name[0])) return false;
  for (char c : name) {
    if (!IsNamePart(c)) return false;
  }
  return true;
}

std::pair<std::string, std::string> ParseDefineArgument(std::string_view argument) {
  const std::size_t equals = argument.find('=');
  if (equals == std::string_view::npos) {
    throw KitError(codes::kDefineArgument,
                   "--define " + std::string(argument) + ": write NAME=VALUE (an empty value is NAME=)");
  }
  const std::string name(argument.substr(0, equals));
  if (!IsDefineName(name)) {
    throw KitError(codes::kDefineArgument, "--define " + std::string(argument) + ": \"" + name +
                                               "\" is no define name (a letter or _, then letters, digits and _)");
  }
  return {name, std::string(argument.substr(equals + 1))};
}

DefineExpander::DefineExpander(std::map<std::string, std::string> defaults, std::map<std::string, std::string> given,
                               EnvironmentLookup environment)
    : defaults_(std::move(defaults)), given_(std::move(given)), environment_(std::move(environment)) {
  if (!environment_) environment_ = ProcessEnvironment;
}

std::string DefineExpander::Expand(std::string_view text) { return Replace(text, true); }

std::string DefineExpander::ExpandEnvironmentOnly(std::string_view text) { return Replace(text, false); }

std::string DefineExpander::Replace(std::string_view text, bool definesToo) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    if (text.compare(at, 3, "$${") == 0) {
      out += "${";
      at += 3;
      continue;
    }
    if (text.compare(at, 2, "${") != 0) {
      out += text[at++];
      continue;
    }
    const std::size_t close = text.find('}', at + 2);
    if (close == std::string_view::npos) {
      throw KitError(codes::kManifestValue, "\"${\" has no closing \"}\" (write $${ for a literal \"${\")");
    }
    const std::string inner(text.substr(at + 2, close - at - 2));
    const std::string written = "${" + inner + "}";
    if (inner.starts_with("env:")) {
      const std::string variable = inner.substr(4);
      if (variable.empty() || variable.find_first_of("=${") != std::string::npos) {
        throw KitError(codes::kManifestValue, written + " names no environment variable");
      }
      const std::optional<std::string> value = environment_(variable);
      if (!value)
        throw KitError(codes::kManifestUnsetEnvironment,
                       written + ": the environment variable " + variable + " is not set");
      used_["env:" + variable] = *value;
      out += *value;
    } else {
      if (!IsDefineName(inner)) {
        throw KitError(codes::kManifestValue, written +
                                                  " is no define name (a letter or _, then letters, digits and _; "
                                                  "${env:NAME} reads the environment; $${ writes a literal \"${\")");
      }
      if (!definesToo) {
        throw KitError(codes::kManifestValue,
                       written + ": a default in [defines] cannot use another define (only ${env:NAME})");
      }
      const auto givenValue = given_.find(inner);
      const auto defaultValue = defaults_.find(inner);
      if (givenValue == given_.end() && defaultValue == defaults_.end()) {
        throw KitError(codes::kManifestUndefinedDefine,
                       written + " is not defined: give --define " + inner + "=VALUE or add it to [defines]");
      }
      const std::string& value = givenValue != given_.end() ? givenValue->second : defaultValue->second;
      used_[inner] = value;
      out += value;
    }
    at = close + 1;
  }
  return out;
}

}  // namespace setupkit
