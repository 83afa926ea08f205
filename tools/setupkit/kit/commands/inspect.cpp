// The `inspect` command: trailer, header, file table and setup items.
#include "kit/commands/inspect.h"

#include <cstdio>
#include <sstream>

#include "kit/core/diagnostic_codes.h"
#include "kit/core/json_text.h"
#include "kit/core/kit_error.h"
#include "kit/core/windows1252.h"
#include "kit/identity/file_kinds.h"
#include "kit/pack/parallel_pack.h"
#include "package/item_kinds.h"
#include "package/records.h"
#include "package/run_order.h"
#include "package/settings.h"
#include "package/trailer.h"

namespace setupkit {
namespace pkg = setup::package;

namespace {

// The share bzip2 saves on the whole package, as pack_mode "auto" sees it.
std::string PackModeChoiceText(std::uint64_t unpacked, std::uint64_t packed) {
  return ChooseAutoPackMode(unpacked, packed).reason;
}

std::string Hex32(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", v);
  return buf;
}

template <std::size_t N>
std::string Utf8(const pkg::ShortText<N>& text) {
  return DecodeWindows1252(text.bytes());
}

std::string Ratio(const PackedFileFacts& f) {
  if (!f.unpackedSize || *f.unpackedSize == 0) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f%%", 100.0 * f.size / static_cast<double>(*f.unpackedSize));
  return buf;
}

std::string JsonRatio(const PackedFileFacts& f) {
  if (!f.unpackedSize || *f.unpackedSize == 0) return "null";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", f.size / static_cast<double>(*f.unpackedSize));
  return buf;
}

const char* YesNo(std::uint8_t flag) { return flag ? "yes" : "no"; }
const char* JsonBool(bool flag) { return flag ? "true" : "false"; }

// The header's named fields as (name, value) rows, texts in UTF-8.
struct HeaderRow {
  const char* name;
  std::string text;    // for the text view
  std::string json;    // JSON value
};

std::vector<HeaderRow> HeaderRows(const pkg::PackageHeader& h) {
  auto number = [](auto v) { return HeaderRow{nullptr, std::to_string(v), std::to_string(v)}; };
  auto text = [](const std::string& s) { return HeaderRow{nullptr, "\"" + s + "\"", JsonString(s)}; };
  std::vector<std::pair<const char*, HeaderRow>> rows = {
      {"PackMode", {nullptr, std::to_string(h.PackMode) + " (" + PackModeName(h.PackMode) + ")", std::to_string(h.PackMode)}},
      {"EntryCount", number(h.EntryCount)},
      {"Flags", {nullptr, Hex32(h.Flags) + ((h.Flags & pkg::kAdminCheckFlag) ? " (administrator check)" : ""),
                 std::to_string(h.Flags)}},
      {"VersionMajor", number(h.VersionMajor)},
      {"VersionMinor", number(h.VersionMinor)},
      {"VersionBuild", number(h.VersionBuild)},
      {"OptionsCaption", text(Utf8(h.OptionsCaption))},
      {"OptionsHeading", text(Utf8(h.OptionsHeading))},
      {"DoneText", text(Utf8(h.DoneText))},
      {"FailText", text(Utf8(h.FailText))},
      {"UpdateDoneText", text(Utf8(h.UpdateDoneText))},
      {"UpdateFailText", text(Utf8(h.UpdateFailText))},
      {"Title", text(Utf8(h.Title))},
      {"FileTableOffset", number(h.FileTableOffset)},
      {"SetupTableOffset", number(h.SetupTableOffset)},
      {"SetupTableSize", number(h.SetupTableSize)},
      {"PictureOffset", number(h.PictureOffset)},
      {"PictureSize", number(h.PictureSize)},
  };
  std::vector<HeaderRow> out;
  for (auto& [name, row] : rows) {
    row.name = name;
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace

InspectReport InspectSetupFile(std::span<const std::uint8_t> image) {
  const pkg::TrailerLocation location = pkg::LocatePackageTrailer(image);
  if (location.fault != pkg::TrailerFault::None) {
    // A trailer missing where the layout puts one: no setup file at all.
    throw KitError(location.fault == pkg::TrailerFault::NoTrailer ? codes::kNotASetupFile : codes::kSetupDamaged,
                   "damaged setup file: " + location.detail);
  }
  const std::optional<TrailerFacts> trailer = ReadTrailerFacts(image);
  if (!trailer) throw KitError(codes::kNotASetupFile, "not a setup file: no package trailer in its last 6000 bytes");
  InspectReport report;
  report.trailer = *trailer;
  if (const std::optional<std::uint16_t> machine = PeMachine(image)) report.architecture = MachineName(*machine);
  pkg::LoadResult loaded = pkg::ReadPackage(image, pkg::BuiltInSettings());
  if (loaded.failure != pkg::LoadFailure::None) {
    report.loadProblem = loaded.detail.empty() ? "the package cannot be read" : loaded.detail;
    return report;
  }
  try {
    report.identity = ReadIdentity(image);
  } catch (const KitError& e) {
    report.identityProblem = e.what();
  }
  report.package = std::move(loaded.package);
  report.files = CheckPackedFiles(image, report.package);
  report.runOrder = setup::package::RunSequence(report.package.items);
  return report;
}

namespace {

std::string VersionText(const std::uint16_t (&v)[4]) {
  return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
}

// The program image's icon, version information and PE checksum.
void FormatIdentityText(const InspectReport& r, std::ostream& out) {
  if (!r.identity) {
    out << "Program image: " << r.identityProblem << "\n";
    return;
  }
  const IdentityFacts& id = *r.identity;
  out << "Program image\n  Resources         " << id.section.size << " bytes at RVA " << Hex32(id.section.rva)
      << ", section " << id.section.rawSize << " bytes in the file\n  PE checksum       stored "
      << Hex32(id.storedChecksum) << ", computed " << Hex32(id.computedChecksum)
      << (id.storedChecksum == id.computedChecksum ? " (matches)" : id.storedChecksum == 0 ? " (not set)" : " (MISMATCH)")
      << "\n  Icon              ";
  for (std::size_t i = 0; i < id.iconSizes.size(); ++i) out << (i ? ", " : "") << id.iconSizes[i];
  out << (id.iconSizes.empty() ? "none\n" : "\n");
  if (!id.version) {
    out << "  Version           none\n";
    return;
  }
  out << "  FileVersion       " << VersionText(id.version->fileVersion) << "\n"
      << "  ProductVersion    " << VersionText(id.version->productVersion) << "\n";
  for (const auto& [name, value] : id.version->strings) {
    char label[24];
    std::snprintf(label, sizeof label, "    %-16s ", name.c_str());
    out << label << "\"" << value << "\"\n";
  }
}

std::string FormatIdentityJson(const InspectReport& r) {
  if (!r.identity) return "null";
  const IdentityFacts& id = *r.identity;
  std::ostringstream out;
  out << "{\"resource_size\": " << id.section.size << ", \"pe_checksum_stored\": " << id.storedChecksum
      << ", \"pe_checksum_computed\": " << id.computedChecksum << ", \"icon_sizes\": [";
  for (std::size_t i = 0; i < id.iconSizes.size(); ++i) out << (i ? ", " : "") << JsonString(id.iconSizes[i]);
  out << "], \"version\": ";
  if (!id.version) {
    out << "null}";
    return out.str();
  }
  out << "{\"file_version\": " << JsonString(VersionText(id.version->fileVersion))
      << ", \"product_version\": " << JsonString(VersionText(id.version->productVersion)) << ", \"strings\": {";
  bool first = true;
  for (const auto& [name, value] : id.version->strings) {
    out << (first ? "" : ", ") << JsonString(name) << ": " << JsonString(value);
    first = false;
  }
  out << "}}}";
  return out.str();
}

}  // namespace

std::string FormatInspectText(const InspectReport& r) {
  std::ostringstream out;
  const TrailerFacts& t = r.trailer;
  out << "Setup file: " << t.fileSize << " bytes\n"
      << "Architecture: " << (r.architecture.empty() ? "none (no PE image)" : r.architecture) << "\n"
      << "Trailer\n"
      << "  TrailerEnd        " << t.trailerEnd << "\n"
      << "  ContainerStart    " << t.containerStart << "\n"
      << "  ContainerSize     " << t.containerSize << "\n"
      << "  Checksum          stored " << Hex32(t.storedChecksum) << ", computed " << Hex32(t.computedChecksum)
      << (t.checksumMatches() ? " (matches)" : " (MISMATCH)") << "\n";
  if (!r.loadProblem.empty()) {
    out << "Package cannot be read: " << r.loadProblem << "\n";
    return out.str();
  }
  out << "Header\n";
  for (const HeaderRow& row : HeaderRows(r.package.header)) {
    char label[24];
    std::snprintf(label, sizeof label, "  %-18s", row.name);
    out << label << row.text << "\n";
  }
  out << "Files\n";
  for (std::size_t i = 0; i < r.files.size(); ++i) {
    const PackedFileFacts& f = r.files[i];
    out << "  " << i << ". \"" << f.name << "\"  offset " << f.offset << "  size " << f.size << "  unpacked "
        << (f.unpackedSize ? std::to_string(*f.unpackedSize) : std::string("?")) << "  ratio " << Ratio(f);
    if (f.blockSize) out << "  block size " << *f.blockSize;
    if (!f.problem.empty()) out << "  DAMAGED: " << f.problem;
    out << "\n";
  }
  std::uint64_t stored = 0, unpacked = 0;
  bool allKnown = true;
  for (const PackedFileFacts& f : r.files) {
    stored += f.size;
    allKnown = allKnown && f.unpackedSize.has_value();
    unpacked += f.unpackedSize.value_or(0);
  }
  if (allKnown && r.package.header.PackMode == pkg::kPackModeBzip2) {
    // What pack_mode "auto" weighs: bzip2 is kept from a saving of kAutoPackMinSaving.
    out << "  all files: " << PackModeChoiceText(unpacked, stored) << "\n";
  }
  out << "Setup items, in run order\n";
  for (const std::size_t pos : r.runOrder) {
    const pkg::SetupRecord& item = r.package.items[pos];
    const setup::package::ItemKindFacts& kind = setup::package::ItemKindOf(item.Kind);
    out << "  order " << item.Order << "  position " << pos << "  " << kind.name;
    if (kind.kind == setup::package::kKindNone && item.Kind != 0) out << " (" << item.Kind << ")";
    out << "  \"" << Utf8(item.FileName) << "\"\n"
        << "      parameters \"" << Utf8(item.Parameters) << "\"\n"
        << "      caption \"" << Utf8(item.Caption) << "\"\n"
        << "      optional " << YesNo(item.Optional) << ", default checked " << YesNo(item.DefaultChecked)
        << ", abort on failure " << YesNo(item.AbortOnFailure) << "\n";
  }
  out << "Picture: " << (r.package.picture ? std::to_string(r.package.picture->size()) + " bytes" : "none") << "\n";
  FormatIdentityText(r, out);
  return out.str();
}

std::string FormatInspectJson(const InspectReport& r) {
  std::ostringstream out;
  const TrailerFacts& t = r.trailer;
  out << "{\n  \"file_size\": " << t.fileSize << ",\n"
      << "  \"architecture\": " << (r.architecture.empty() ? std::string("null") : JsonString(r.architecture)) << ",\n"
      << "  \"trailer\": {\"trailer_end\": " << t.trailerEnd << ", \"container_start\": " << t.containerStart
      << ", \"container_size\": " << t.containerSize << ", \"checksum_stored\": " << t.storedChecksum
      << ", \"checksum_computed\": " << t.computedChecksum << ", \"checksum_matches\": "
      << JsonBool(t.checksumMatches()) << "},\n";
  if (!r.loadProblem.empty()) {
    out << "  \"error\": " << JsonString(r.loadProblem) << "\n}\n";
    return out.str();
  }
  out << "  \"error\": null,\n  \"header\": {";
  const std::vector<HeaderRow> rows = HeaderRows(r.package.header);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    out << (i ? ", " : "") << JsonString(rows[i].name) << ": " << rows[i].json;
  }
  out << "},\n  \"files\": [";
  for (std::size_t i = 0; i < r.files.size(); ++i) {
    const PackedFileFacts& f = r.files[i];
    out << (i ? "," : "") << "\n    {\"position\": " << i << ", \"name\": " << JsonString(f.name)
        << ", \"offset\": " << f.offset << ", \"size\": " << f.size << ", \"unpacked_size\": "
        << (f.unpackedSize ? std::to_string(*f.unpackedSize) : std::string("null")) << ", \"ratio\": " << JsonRatio(f)
        << ", \"block_size\": " << (f.blockSize ? std::to_string(*f.blockSize) : std::string("null"))
        << ", \"problem\": " << (f.problem.empty() ? std::string("null") : JsonString(f.problem)) << "}";
  }
  out << "\n  ],\n  \"items\": [";
  for (std::size_t i = 0; i < r.runOrder.size(); ++i) {
    const std::size_t pos = r.runOrder[i];
    const pkg::SetupRecord& item = r.package.items[pos];
    out << (i ? "," : "") << "\n    {\"position\": " << pos << ", \"order\": " << item.Order
        << ", \"file_name\": " << JsonString(Utf8(item.FileName)) << ", \"kind\": " << item.Kind
        << ", \"kind_name\": " << JsonString(setup::package::ItemKindOf(item.Kind).name)
        << ", \"parameters\": " << JsonString(Utf8(item.Parameters))
        << ", \"caption\": " << JsonString(Utf8(item.Caption)) << ", \"optional\": " << JsonBool(item.Optional)
        << ", \"default_checked\": " << JsonBool(item.DefaultChecked)
        << ", \"abort_on_failure\": " << JsonBool(item.AbortOnFailure) << "}";
  }
  out << "\n  ],\n  \"picture_size\": "
      << (r.package.picture ? std::to_string(r.package.picture->size()) : std::string("null"))
      << ",\n  \"program_image\": " << FormatIdentityJson(r) << "\n}\n";
  return out.str();
}

}  // namespace setupkit
