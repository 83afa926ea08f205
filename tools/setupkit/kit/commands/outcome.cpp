// Showing a command's outcome as JSON or as stderr lines.
#include "kit/commands/outcome.h"

#include "kit/core/json_text.h"

namespace setupkit {

namespace {
std::string List(const std::vector<Diagnostic>& list) {
  if (list.empty()) return "[]";
  std::string json = "[";
  for (std::size_t i = 0; i < list.size(); ++i) json += (i == 0 ? "\n    " : ",\n    ") + DiagnosticJson(list[i]);
  return json + "\n  ]";
}
}  // namespace

std::string FormatOutcomeJson(std::string_view command, const Outcome& outcome) {
  std::string json = "{\n  \"command\": " + (command.empty() ? std::string("null") : JsonString(command)) + ",\n";
  json += std::string("  \"ok\": ") + (outcome.exitCode == kExitSuccess ? "true" : "false") + ",\n";
  json += "  \"exit_code\": " + std::to_string(outcome.exitCode) + ",\n";
  json += "  \"errors\": " + List(outcome.errors) + ",\n";
  json += "  \"warnings\": " + List(outcome.warnings) + ",\n";
  std::string result = outcome.resultJson.empty() ? std::string("null") : outcome.resultJson;
  while (!result.empty() && result.back() == '\n') result.pop_back();
  json += "  \"result\": " + result + "\n}\n";
  return json;
}

std::string FormatOutcomeText(const Outcome& outcome) {
  std::string text;
  for (const Diagnostic& w : outcome.warnings) text += "setupkit: warning: " + DiagnosticText(w) + "\n";
  for (const Diagnostic& e : outcome.errors) {
    text += "setupkit: ";
    if (!e.file.empty()) {
      text += e.file;
      if (e.line != 0) text += ":" + std::to_string(e.line) + ":" + std::to_string(e.column);
      text += ": ";
    }
    text += e.message + "\n";
  }
  return text;
}

}  // namespace setupkit
