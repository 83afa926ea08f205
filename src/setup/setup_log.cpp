// The setup's own log (see setup_log.h).
#include "setup/setup_log.h"

#include <cstdio>
#include <exception>

#include "platform/wide_text.h"

namespace setup {
namespace {

std::wstring Timestamp(const platform::LocalTime& t) {
  wchar_t text[32];
  std::swprintf(text, sizeof text / sizeof text[0], L"%04u-%02u-%02u %02u:%02u:%02u.%03u", unsigned{t.year},
                unsigned{t.month}, unsigned{t.day}, unsigned{t.hour}, unsigned{t.minute}, unsigned{t.second},
                unsigned{t.milliseconds});
  return text;
}

}  // namespace

void SetupLog::Open(const std::wstring& path) {
  try {
    file_ = os_.files.CreateFile(path);
  } catch (const std::exception&) {
    file_.reset();
  }
}

void SetupLog::Write(std::wstring_view text) {
  if (!file_) return;
  try {
    std::wstring line = Timestamp(os_.session.Now()) + L"  ";
    for (const wchar_t c : text) line += static_cast<std::uint32_t>(c) < 32 ? L' ' : c;
    const std::string bytes = platform::WideToUtf8(line) + "\r\n";
    file_->Write({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  } catch (const std::exception&) {
    file_.reset();  // a log that cannot be written is given up, the run goes on
  }
}

}  // namespace setup
