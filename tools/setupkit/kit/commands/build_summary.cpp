// The build's progress lines and its closing summary.
#include "kit/commands/build_summary.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "kit/check/setup_facts.h"
#include "kit/core/json_text.h"

namespace setupkit {
namespace {

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Megabytes(std::uint64_t bytes) { return Format("%.1f MB", static_cast<double>(bytes) / 1e6); }

std::string Ratio(std::uint64_t size, std::uint64_t stored) {
  if (size == 0) return "-";
  return Format("%.1f%%", 100.0 * static_cast<double>(stored) / static_cast<double>(size));
}

std::string Block(int blockSize) { return blockSize == 0 ? "-" : std::to_string(blockSize * 100) + "k"; }

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

std::string Clock(double seconds) {
  const auto whole = static_cast<long long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  return text;
}


// A define as the summary shows it: "NAME=VALUE", but an environment
// variable by its name alone ("env:NAME"), as its value may be a secret.
std::string DefineShown(const std::string& name, const std::string& value) {
  return name.starts_with("env:") ? name : name + "=" + value;
}
}  // namespace

std::string FormatBuildSummaryText(const BuildReport& report, const std::string& output) {
  std::vector<std::vector<std::string>> rows;
  rows.push_back({"File", "Size", "Stored", "Ratio", "Block", "Item"});
  std::uint64_t size = 0, stored = 0;
  for (const BuiltFileFacts& file : report.files) {
    rows.push_back({file.name, std::to_string(file.size), std::to_string(file.storedSize),
                    Ratio(file.size, file.storedSize), Block(file.blockSize),
                    file.item == 0 ? std::string("-") : std::to_string(file.item)});
    size += file.size;
    stored += file.storedSize;
  }
  rows.push_back({"Total (" + std::to_string(report.files.size()) + (report.files.size() == 1 ? " file)" : " files)"),
                  std::to_string(size), std::to_string(stored), Ratio(size, stored), "", ""});
  std::vector<std::size_t> width(6, 0);
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());
  }
  std::string text;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r + 1 == rows.size()) {
      std::size_t line = 0;
      for (std::size_t w : width) line += w + 2;
      text += std::string(line - 2, '-') + "\n";
    }
    std::string line;
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const std::string& cell = rows[r][c];
      const std::string pad(width[c] - cell.size(), ' ');
      line += c == 0 ? cell + pad : pad + cell;  // names left, numbers right
      if (c + 1 < rows[r].size()) line += "  ";
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  text += "Pack mode:  " + PackModeName(report.packMode) + " (" + report.packModeReason + ")\n";
  if (!report.defines.empty()) {
    std::string used;
    for (const auto& [name, value] : report.defines) used += (used.empty() ? "" : ", ") + DefineShown(name, value);
    text += "Defines:    " + used + "\n";
  }
  text += "Stub:       " + report.stubArch + "\n";
  text += "Time:       " + Format("%.2f s", report.seconds) + "\n";
  text += "Setup file: " + output + ", " + std::to_string(report.setupFileSize) + " bytes, package checksum " +
          Hex(report.checksum) + "\n";
  text += "SHA-256:    " + report.sha256 + (report.signedFile ? " (signed)" : "") + "\n";
  return text;
}

std::string FormatBuildSummaryJson(const BuildReport& report, const std::string& output) {
  std::string json = "{\n  \"setup_file\": " + JsonString(output) + ",\n";
  json += "  \"size\": " + std::to_string(report.setupFileSize) + ",\n";
  json += "  \"sha256\": " + JsonString(report.sha256) + ",\n";
  json += "  \"checksum\": " + JsonString(Hex(report.checksum)) + ",\n";
  json += std::string("  \"signed\": ") + (report.signedFile ? "true" : "false") + ",\n";
  json += "  \"stub_arch\": " + JsonString(report.stubArch) + ",\n";
  json += "  \"defines\": [";
  bool firstDefine = true;
  for (const auto& [name, value] : report.defines) {
    json += std::string(firstDefine ? "" : ", ") + JsonString(DefineShown(name, value));
    firstDefine = false;
  }
  json += "],\n";
  json += "  \"pack_mode\": " + JsonString(PackModeName(report.packMode)) + ",\n";
  json += "  \"pack_mode_reason\": " + JsonString(report.packModeReason) + ",\n";
  json += "  \"seconds\": " + Format("%.3f", report.seconds) + ",\n";
  json += "  \"files\": [";
  std::uint64_t size = 0, stored = 0;
  for (std::size_t i = 0; i < report.files.size(); ++i) {
    const BuiltFileFacts& file = report.files[i];
    size += file.size;
    stored += file.storedSize;
    json += std::string(i == 0 ? "\n" : ",\n") + "    {\"name\": " + JsonString(file.name) +
            ", \"size\": " + std::to_string(file.size) + ", \"stored_size\": " + std::to_string(file.storedSize) +
            ", \"block_size\": " + std::to_string(file.blockSize) + ", \"item\": " + std::to_string(file.item) +
            ", \"source\": " + JsonString(file.source) + "}";
  }
  json += "\n  ],\n";
  json += "  \"total_size\": " + std::to_string(size) + ",\n";
  json += "  \"total_stored_size\": " + std::to_string(stored) + "\n}\n";
  return json;
}

ProgressPrinter::~ProgressPrinter() {
  if (terminal_ && drawn_ > 0) out_ << "\r" << std::string(drawn_, ' ') << "\r" << std::flush;
}

void ProgressPrinter::Begin(std::size_t files, std::uint64_t bytes) {
  files_ = files;
  total_ = bytes;
  started_ = std::chrono::steady_clock::now();
  if (!terminal_) out_ << "packing " << files << (files == 1 ? " file, " : " files, ") << bytes << " bytes\n";
  Draw(true);
}

void ProgressPrinter::Advance(std::uint64_t bytesIn, std::uint64_t bytesOut) {
  in_ += bytesIn;
  outBytes_ += bytesOut;
  Draw(false);
}

void ProgressPrinter::FilePacked(const BuiltFileFacts& file) {
  ++packed_;
  if (!terminal_) {
    out_ << "packed " << (mask_ ? mask_->Apply(file.label) : file.label) << ": " << file.size << " -> " << file.storedSize << " bytes\n" << std::flush;
    return;
  }
  Draw(true);
}

void ProgressPrinter::Draw(bool force) {
  if (!terminal_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!force && now - lastDraw_ < std::chrono::milliseconds(200)) return;
  lastDraw_ = now;
  const double seconds = std::chrono::duration<double>(now - started_).count();
  const double rate = seconds > 0 ? static_cast<double>(in_) / seconds : 0;
  std::string line = std::to_string(packed_) + "/" + std::to_string(files_) + " files, " + Megabytes(in_) + " in, " +
                     Megabytes(outBytes_) + " out, " + Format("%.1f MB/s", rate / 1e6);
  if (rate > 0 && in_ > 0 && total_ >= in_) line += ", " + Clock(static_cast<double>(total_ - in_) / rate) + " left";
  const std::size_t shown = line.size();
  if (shown < drawn_) line += std::string(drawn_ - shown, ' ');
  drawn_ = shown;
  out_ << "\r" << line << std::flush;
}

}  // namespace setupkit
