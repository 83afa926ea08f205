// Paths and UTF-8 text. setupkit keeps every text in UTF-8 (arguments,
// manifest entries, messages); paths are made from and shown as UTF-8 the
// same way on every system, where Windows would otherwise take a narrow
// string as text of its ANSI code page.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace setupkit {

// The path a UTF-8 text names.
inline std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// A path as UTF-8 text, for messages and names.
inline std::string PathToUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace setupkit
