// A TOML syntax error told in plain words: the TOML reader's own description
// is written for people who know the grammar; this says what to change.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace setupkit {

// Where a syntax error lies and what to say about it.
struct SyntaxMessage {
  std::size_t line = 0;    // 1-based
  std::size_t column = 0;  // 1-based
  std::string text;        // one sentence
};

// The plain message for the reader's `description` of an error at
// `line`:`column` of `manifest` (the whole text, so the line can be looked
// at). The place may move to where the fault begins (the opening quote of a
// text that is not closed).
SyntaxMessage PlainSyntaxMessage(std::string_view description, std::string_view manifest, std::size_t line,
                                 std::size_t column);

}  // namespace setupkit
