// The `verify` command: every layer of the package checked, faults listed.
#include "kit/check/verify.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kit/check/setup_facts.h"
#include "kit/check/strict_bzip2.h"
#include "kit/core/diagnostic_codes.h"
#include "kit/core/kit_error.h"
#include "kit/core/windows1252.h"
#include "kit/identity/file_kinds.h"
#include "package/certificate_table.h"
#include "package/container.h"
#include "package/file_names.h"
#include "package/item_kinds.h"
#include "package/package_reader.h"
#include "package/records.h"
#include "package/settings.h"
#include "package/trailer.h"

namespace setupkit {
namespace pkg = setup::package;

namespace {

constexpr std::uint32_t kMaxOrder = 2147483647;

// Faults found so far, each with its code: a damaged package unless said
// otherwise.
class Findings {
 public:
  void Add(std::string what, std::string_view code = codes::kSetupDamaged) {
    list_.push_back(MakeDiagnostic(code, std::move(what)));
  }
  std::vector<Diagnostic> Take() { return std::move(list_); }

 private:
  std::vector<Diagnostic> list_;
};

template <std::size_t N>
void CheckText(const pkg::ShortText<N>& text, const std::string& where, Findings& findings) {
  if (!text.valid()) {
    findings.Add(where + ": length byte " + std::to_string(text.length) + " exceeds the field's " +
                 std::to_string(N));
  }
}

// Whether a table at stored position `position`, `size` bytes long, lies in
// front of the header block of the header data.
bool TableInside(std::int64_t position, std::int64_t size, std::int64_t containerStart, std::size_t headerDataSize) {
  const std::int64_t start = position - containerStart;
  return size >= 0 && start >= 0 && start + size <= static_cast<std::int64_t>(headerDataSize - sizeof(pkg::PackageHeader));
}

// The file-name part the setup uses: the text after the last '\' or ':'.
std::string_view FileNamePart(std::string_view name) {
  const std::size_t cut = name.find_last_of("\\:");
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

bool SameFileName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
           return lower(static_cast<unsigned char>(x)) == lower(static_cast<unsigned char>(y));
         });
}

// Header block fields and the positions of the tables and the picture.
void CheckHeaderData(const std::vector<std::uint8_t>& data, std::int64_t containerStart, Findings& findings) {
  if (data.size() < sizeof(pkg::PackageHeader)) {
    findings.Add("header data is " + std::to_string(data.size()) + " bytes, too short for the 356-byte header");
    return;
  }
  pkg::PackageHeader h;
  std::memcpy(&h, data.data() + data.size() - sizeof h, sizeof h);
  if (h.EntryCount < 1 || h.EntryCount > pkg::kMaxEntries) {
    findings.Add("header: EntryCount " + std::to_string(h.EntryCount) + " is outside 1..100");
    return;
  }
  if (h.SetupTableSize != h.EntryCount * static_cast<std::int32_t>(sizeof(pkg::SetupRecord))) {
    findings.Add("header: SetupTableSize " + std::to_string(h.SetupTableSize) + " is not EntryCount x 1292");
  }
  if (!TableInside(h.FileTableOffset, std::int64_t{h.EntryCount} * sizeof(pkg::TFilesEntry), containerStart, data.size())) {
    findings.Add("header: the file table at " + std::to_string(h.FileTableOffset) + " lies outside the header data");
  }
  if (!TableInside(h.SetupTableOffset, h.SetupTableSize, containerStart, data.size())) {
    findings.Add("header: the setup-item table at " + std::to_string(h.SetupTableOffset) +
                 " lies outside the header data");
  }
  if (h.PictureOffset > 0 && h.PictureSize > 0) {
    if (!TableInside(h.PictureOffset, h.PictureSize, containerStart, data.size())) {
      findings.Add("header: the picture at " + std::to_string(h.PictureOffset) + " lies outside the header data");
    } else {
      const std::uint8_t* picture = data.data() + (h.PictureOffset - containerStart);
      if (h.PictureSize < 3 || picture[0] != 0xFF || picture[1] != 0xD8 || picture[2] != 0xFF) {
        findings.Add("header: the picture is not a JPEG image");
      }
    }
  }
  CheckText(h.OptionsCaption, "header: OptionsCaption", findings);
  CheckText(h.OptionsHeading, "header: OptionsHeading", findings);
  CheckText(h.DoneText, "header: DoneText", findings);
  CheckText(h.FailText, "header: FailText", findings);
  CheckText(h.UpdateDoneText, "header: UpdateDoneText", findings);
  CheckText(h.UpdateFailText, "header: UpdateFailText", findings);
  CheckText(h.Title, "header: Title", findings);
}

// Names, texts and orders of both tables, and that each acting item has its file.
void CheckTables(const pkg::Package& package, Findings& findings) {
  for (std::size_t i = 0; i < package.files.size(); ++i) {
    const pkg::TFilesEntry& entry = package.files[i];
    const std::string where = "file " + std::to_string(i) + " (\"" + DecodeWindows1252(entry.Name.bytes()) + "\")";
    CheckText(entry.Name, where + ": Name", findings);
    if (const char* fault = pkg::FileNameFault(entry.Name.bytes())) {
      findings.Add(where + ": Name is not a plain file name: it " + fault);
    }
  }
  for (std::size_t i = 0; i < package.items.size(); ++i) {
    const pkg::SetupRecord& item = package.items[i];
    const std::string where = "item " + std::to_string(i) + " (\"" + DecodeWindows1252(item.FileName.bytes()) + "\")";
    CheckText(item.FileName, where + ": FileName", findings);
    CheckText(item.Parameters, where + ": Parameters", findings);
    CheckText(item.Caption, where + ": Caption", findings);
    if (item.Order > kMaxOrder) findings.Add(where + ": Order " + std::to_string(item.Order) + " is above 2147483647");
    if (pkg::UsesFile(pkg::ItemKindOf(item.Kind))) {
      const std::string_view wanted = FileNamePart(item.FileName.bytes());
      const bool found = std::any_of(package.files.begin(), package.files.end(), [&](const pkg::TFilesEntry& f) {
        return SameFileName(f.Name.bytes(), wanted);
      });
      if (!found) findings.Add(where + ": no packed file has this name");
    }
  }
}

}  // namespace

std::vector<Diagnostic> VerifySetupFile(std::span<const std::uint8_t> image) {
  Findings findings;
  // A trailer out of place (inside or behind the signature, or not ending at
  // its start) or a file cut short: the setup refuses the file.
  const pkg::TrailerLocation location = pkg::LocatePackageTrailer(image);
  if (location.fault != pkg::TrailerFault::None) {
    // A trailer missing where the layout puts one: no setup file at all.
    findings.Add(location.detail + "; the setup refuses this file as damaged",
                 location.fault == pkg::TrailerFault::NoTrailer ? codes::kNotASetupFile : codes::kSetupDamaged);
    return findings.Take();
  }
  const std::optional<TrailerFacts> trailer = ReadTrailerFacts(image);
  if (!trailer) {
    findings.Add("no package trailer in the last 6000 bytes (nor ahead of a signature): not a setup file",
                 codes::kNotASetupFile);
    return findings.Take();
  }
  if (trailer->trailerEnd >= kSetupFileLimit) findings.Add("the package reaches past 2 GiB");
  // image-not-a-setup-program: a package behind anything but the setup program never runs.
  const std::optional<std::uint16_t> machine = PeMachine(image);
  if (!machine) {
    findings.Add(
        "the program image in front of the package is no Windows program (no PE image): Windows cannot start "
        "this file",
        codes::kSetupNotAProgram);
  } else if (*machine != kMachineI386 && *machine != kMachineAmd64) {
    findings.Add("the program image is for machine " + MachineName(*machine) + "; the setup runs on x86 and x64 only",
                 codes::kSetupNotAProgram);
  }
  if (!trailer->checksumMatches()) {
    char text[80];
    std::snprintf(text, sizeof text, "checksum mismatch: stored 0x%08X, computed 0x%08X", trailer->storedChecksum,
                  trailer->computedChecksum);
    findings.Add(text);
  }
  if (trailer->containerStart < 0) {
    findings.Add("ContainerSize " + std::to_string(trailer->containerSize) + " reaches before the start of the file");
    return findings.Take();
  }

  const pkg::PackageSettings& settings = pkg::BuiltInSettings();
  const auto container = image.subspan(static_cast<std::size_t>(trailer->containerStart), trailer->containerSize);
  std::vector<std::uint8_t> plain;
  if (!pkg::DecryptContainer(container, plain, settings.containerKeyText, settings.containerVector)) {
    findings.Add("the container does not decrypt (check block or length mismatch)");
    return findings.Take();
  }
  std::vector<std::uint8_t> headerData;
  try {
    DecodeBzip2Strictly(plain, &headerData, pkg::kMaxHeaderData);
  } catch (const KitError& e) {
    findings.Add(std::string("header data: ") + e.what());
    return findings.Take();
  }
  CheckHeaderData(headerData, trailer->containerStart, findings);

  // Read the package as the setup does; a checksum fault is already listed.
  const pkg::LoadResult loaded = pkg::ReadPackage(image, settings);
  if (loaded.failure != pkg::LoadFailure::None) {
    if (loaded.failure != pkg::LoadFailure::Checksum) {
      findings.Add("the package cannot be read: " + loaded.detail,
                   loaded.failure == pkg::LoadFailure::NoMarker ? codes::kNotASetupFile : codes::kSetupDamaged);
    }
    return findings.Take();
  }
  CheckTables(loaded.package, findings);
  const std::vector<PackedFileFacts> files = CheckPackedFiles(image, loaded.package);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!files[i].problem.empty()) {
      findings.Add("file " + std::to_string(i) + " (\"" + files[i].name + "\"): " + files[i].problem);
    }
  }
  return findings.Take();
}

SignatureReport DescribeSignature(std::span<const std::uint8_t> image) {
  SignatureReport report;
  const auto table = pkg::FindCertificateTable(image);
  const std::optional<TrailerFacts> trailer = ReadTrailerFacts(image);
  if (!table) {
    report.summary = "signature: none";
  } else {
    report.summary = "signature: " + std::to_string(table->size) + " bytes at offset " + std::to_string(table->offset);
    if (!table->EndsFile(image.size())) report.summary += " (not at the end of the file)";
  }
  if (!trailer) return report;
  const std::uint64_t behind = image.size() - trailer->trailerEnd;
  report.summary += "; package trailer ends at offset " + std::to_string(trailer->trailerEnd) + ", " +
                    std::to_string(behind) + " bytes before the end of the file";
  if (trailer->place == pkg::TrailerPlace::BeforeCertificateTable) {
    report.summary += ", found ahead of the signature";
    report.warning = "the signature is " + std::to_string(table->size) +
                     " bytes long, so the package trailer lies outside the last 6000 bytes: setups built before "
                     "they looked ahead of a signature do not find the package and end without installing";
  }
  return report;
}

}  // namespace setupkit
