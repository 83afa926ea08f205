// The trailer: marker bytes, the scan window at the end of the file and the
// masking of the trailer words.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "package/certificate_table.h"
#include "package/trailer.h"
#include "pe_image_support.h"

namespace setup::package {
namespace {

TEST(PackageTrailer, MarkerBytes) {
  EXPECT_EQ(PackageMarker(), (std::array<std::uint8_t, 8>{0xEC, 0xE5, 0xE0, 0x27, 0xE4, 0x4C, 0x35, 0x1C}));
}

struct ScanCase {
  const char* name;
  std::size_t fileSize;
  std::vector<std::size_t> markersAt;  // offsets of the markers' first bytes
  std::uint64_t expected;              // TrailerEnd, 0 for none
};

TEST(PackageTrailer, ScanWindow) {
  const ScanCase cases[] = {
      {"none", 7000, {}, 0},
      {"last 8 bytes", 7000, {6992}, 7000},
      {"first byte 6000 before the end", 7000, {1000}, 1008},
      {"first byte 6001 before the end", 7000, {999}, 0},
      {"lowest of two wins", 7000, {5000, 3000}, 3008},
      {"overlapping the end is no marker", 7000, {6993}, 0},
      {"file shorter than the window is scanned from 0", 100, {0}, 8},
      {"marker alone", 8, {0}, 8},
      {"file shorter than the marker", 5, {}, 0},
  };
  const auto marker = PackageMarker();
  for (const auto& c : cases) {
    std::vector<std::uint8_t> file(c.fileSize, 0xEC);  // the marker's first byte everywhere
    for (std::size_t at : c.markersAt)
      for (std::size_t i = 0; i < 8 && at + i < file.size(); ++i) file[at + i] = marker[i];
    EXPECT_EQ(FindPackageTrailer(file), c.expected) << c.name;
  }
}

using testing_support::AppendCertificateTable;
using testing_support::MakeProgramImage;
using testing_support::Put32;
using testing_support::SetSecurityDirectory;

void PutMarker(std::vector<std::uint8_t>& file, std::size_t at) {
  const auto marker = PackageMarker();
  std::copy(marker.begin(), marker.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
}

constexpr std::size_t kImageEnd = 0x2000;  // the program image of the layouts below

// A program image followed by `packageSize` bytes of package that end in a
// marker (0 for a bare program).
std::vector<std::uint8_t> SetupLayout(std::size_t packageSize, bool pe32Plus = true) {
  std::vector<std::uint8_t> file = MakeProgramImage(kImageEnd, pe32Plus);
  file.resize(kImageEnd + packageSize, 0x11);
  if (packageSize > 0) PutMarker(file, file.size() - 8);
  return file;
}

// The same, signed with a certificate table of `tableSize` bytes.
std::vector<std::uint8_t> SignedLayout(std::size_t packageSize, std::size_t tableSize, bool pe32Plus = true) {
  std::vector<std::uint8_t> file = SetupLayout(packageSize, pe32Plus);
  AppendCertificateTable(file, tableSize, pe32Plus);
  return file;
}

// `file` without its last `bytes` bytes.
std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> file, std::size_t bytes) {
  file.resize(file.size() - bytes);
  return file;
}

// The start of the certificate table that SignedLayout appends.
std::size_t TableStart(std::size_t packageSize) { return (kImageEnd + packageSize + 7) / 8 * 8; }

TEST(PackageTrailer, WhereTheTrailerMayLieInAProgramImageSignedOrNot) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    TrailerLocation expected;
  };
  constexpr std::size_t kPackage = 20003;  // ends 3 bytes short of a multiple of 8
  const std::uint64_t packageEnd = kImageEnd + kPackage;

  std::vector<std::uint8_t> appended = SignedLayout(kPackage, 3000);  // a second package behind the table
  appended.resize(appended.size() + 500, 0x22);
  PutMarker(appended, appended.size() - 8);
  std::vector<std::uint8_t> widened = appended;  // and the table's size stretched over it
  SetSecurityDirectory(widened, static_cast<std::uint32_t>(TableStart(kPackage)),
                       static_cast<std::uint32_t>(widened.size() - TableStart(kPackage)));
  std::vector<std::uint8_t> injectedSmall = SignedLayout(kPackage, 3000);  // a marker inside the signature
  PutMarker(injectedSmall, injectedSmall.size() - 1200);
  std::vector<std::uint8_t> injectedLarge = SignedLayout(kPackage, 12000);
  PutMarker(injectedLarge, injectedLarge.size() - 100);
  std::vector<std::uint8_t> cutSigned = SignedLayout(kPackage, 3000);
  cutSigned.resize(cutSigned.size() - 10);
  std::vector<std::uint8_t> dirtyPadding = SignedLayout(kPackage, 3000);
  dirtyPadding[packageEnd] = 1;
  std::vector<std::uint8_t> wideGap = SetupLayout(kPackage);  // 8 zero bytes between trailer and table
  wideGap.resize(wideGap.size() + 5 + 8, 0);
  AppendCertificateTable(wideGap, 3000);
  std::vector<std::uint8_t> tableInImage = SetupLayout(kPackage);
  SetSecurityDirectory(tableInImage, 0x1000, static_cast<std::uint32_t>(tableInImage.size() - 0x1000));
  std::vector<std::uint8_t> unsignedTail = SetupLayout(kPackage);  // junk behind an unsigned package
  unsignedTail.resize(unsignedTail.size() + 7000, 0x33);
  std::vector<std::uint8_t> bareSignedPadded = MakeProgramImage(kImageEnd + 3);
  AppendCertificateTable(bareSignedPadded, 3000);
  std::vector<std::uint8_t> signedWithoutTrailer = Cut(SetupLayout(kPackage), 1);
  AppendCertificateTable(signedWithoutTrailer, 3000);

  const Case cases[] = {
      {"unsigned package", SetupLayout(kPackage), {packageEnd, TrailerPlace::FileEnd}},
      {"unsigned bare program", SetupLayout(0), {}},
      {"unsigned, data behind the program but no trailer", Cut(SetupLayout(kPackage), 1), {}},
      {"unsigned, 7000 bytes behind the trailer", unsignedTail, {}},
      {"cut inside the program image", Cut(MakeProgramImage(kImageEnd), 1), {}},
      {"small signature", SignedLayout(kPackage, 3000), {packageEnd, TrailerPlace::FileEnd}},
      {"large signature", SignedLayout(kPackage, 10000), {packageEnd, TrailerPlace::BeforeCertificateTable}},
      {"PE32, large signature", SignedLayout(kPackage, 10000, false),
       {packageEnd, TrailerPlace::BeforeCertificateTable}},
      {"aligned package, no padding", SignedLayout(20000, 3000), {kImageEnd + 20000, TrailerPlace::FileEnd}},
      {"bare signed program", SignedLayout(0, 3000), {}},
      {"bare signed program with padding", bareSignedPadded, {}},
      {"marker inside a small signature", injectedSmall, {}},
      {"marker inside a large signature", injectedLarge, {}},
      {"package appended behind the table", appended, {}},
      {"table widened over an appended package", widened, {}},
      {"signed file cut short", cutSigned, {}},
      {"padding that is not zero", dirtyPadding, {}},
      {"8 bytes between trailer and table", wideGap, {}},
      {"table inside the program image", tableInImage, {}},
      {"signed, data but no trailer", signedWithoutTrailer, {}},
  };
  const TrailerFault faults[] = {
      TrailerFault::None, TrailerFault::None, TrailerFault::NoTrailer, TrailerFault::NoTrailer,
      TrailerFault::ProgramImageCut, TrailerFault::None, TrailerFault::None, TrailerFault::None,
      TrailerFault::None, TrailerFault::None, TrailerFault::None, TrailerFault::TrailerInCertificateTable,
      TrailerFault::TrailerInCertificateTable, TrailerFault::DataBehindCertificateTable,
      TrailerFault::TrailerInCertificateTable, TrailerFault::CertificateTableOutsideFile,
      TrailerFault::TrailerNotAtCertificateTable, TrailerFault::TrailerNotAtCertificateTable,
      TrailerFault::CertificateTableOutsideFile, TrailerFault::NoTrailer,
  };
  static_assert(std::size(cases) == std::size(faults));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const TrailerLocation found = LocatePackageTrailer(c.file);
    EXPECT_EQ(found.fault, faults[i]) << c.name << ": " << found.detail;
    EXPECT_EQ(found.trailerEnd, c.expected.trailerEnd) << c.name;
    EXPECT_EQ(found.place, c.expected.place) << c.name;
    EXPECT_EQ(found.detail.empty(), faults[i] == TrailerFault::None) << c.name;
  }
}

TEST(PackageTrailer, FilesThatAreNoPeImageAreScannedAsBefore) {
  std::vector<std::uint8_t> file = SignedLayout(20003, 10000);
  file[0] = 'N';
  EXPECT_EQ(LocatePackageTrailer(file).place, TrailerPlace::None);  // the trailer lies 10000 bytes before the end
  EXPECT_EQ(LocatePackageTrailer(file).fault, TrailerFault::None);
  PutMarker(file, file.size() - 100);
  EXPECT_EQ(LocatePackageTrailer(file).trailerEnd, file.size() - 92);
  EXPECT_EQ(LocatePackageTrailer(std::vector<std::uint8_t>(8000, 'M')).fault, TrailerFault::None);
}

// Hostile section, symbol and directory fields: the program image then ends
// beyond the file, and nothing is read outside it.
TEST(PackageTrailer, HostilePeHeadersCannotWrap) {
  const std::size_t section = testing_support::kPeOptionalHeader + 240;
  struct Case {
    const char* name;
    std::size_t at;
    std::uint32_t value;
  };
  const Case cases[] = {
      {"section pointer", section + 20, 0xFFFFFFFF},
      {"section size", section + 16, 0xFFFFFFFF},
      {"section count", testing_support::kPeFileHeader + 2, 0xFFFF},
      {"symbol table pointer", testing_support::kPeFileHeader + 8, 0xFFFFFFF0},
      {"symbol count", testing_support::kPeFileHeader + 12, 0xFFFFFFFF},
      {"headers size", testing_support::kPeOptionalHeader + 60, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> file = SignedLayout(20003, 3000);
    if (c.at == testing_support::kPeFileHeader + 2) {
      file[c.at] = 0xFF;
      file[c.at + 1] = 0xFF;
    } else {
      if (c.at == testing_support::kPeFileHeader + 12) Put32(file, testing_support::kPeFileHeader + 8, 0x1000);
      Put32(file, c.at, c.value);
    }
    const auto layout = ReadPeLayout(file);
    ASSERT_TRUE(layout) << c.name;
    EXPECT_GT(layout->programImageEnd, file.size()) << c.name;
    EXPECT_EQ(LocatePackageTrailer(file).fault, TrailerFault::ProgramImageCut) << c.name;
  }
  // The table's own fields at their limits.
  std::vector<std::uint8_t> file = SignedLayout(20003, 3000);
  SetSecurityDirectory(file, 0xFFFFFFFF, 0xFFFFFFFF);
  EXPECT_EQ(LocatePackageTrailer(file).fault, TrailerFault::CertificateTableOutsideFile);
  SetSecurityDirectory(file, 0, 100);
  EXPECT_EQ(LocatePackageTrailer(file).fault, TrailerFault::CertificateTableOutsideFile);
}

TEST(PackageTrailer, CertificateTableHeadersAreBoundsChecked) {
  // Header pointers beyond the file: no table, no read past the end.
  for (std::uint32_t newHeader : {0xFFFFFFF0u, 0x1FFCu, 0x1FFEu}) {
    std::vector<std::uint8_t> file = SignedLayout(100, 0x800);
    Put32(file, 0x3C, newHeader);
    EXPECT_FALSE(FindCertificateTable(file)) << newHeader;
    EXPECT_FALSE(ReadPeLayout(file)) << newHeader;
  }
  const std::vector<std::uint8_t> tiny = {'M', 'Z'};
  EXPECT_FALSE(FindCertificateTable(tiny));
  std::vector<std::uint8_t> fewDirectories = SignedLayout(100, 0x800);
  Put32(fewDirectories, testing_support::kPeOptionalHeader + 108, 4);  // no security directory declared
  EXPECT_FALSE(FindCertificateTable(fewDirectories));
  EXPECT_EQ(LocatePackageTrailer(fewDirectories).trailerEnd, kImageEnd + 100);  // read as unsigned

  const std::vector<std::uint8_t> signedFile = SignedLayout(100, 0x800);
  const auto table = FindCertificateTable(signedFile);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->offset, TableStart(100));
  EXPECT_EQ(table->size, 0x800u);
  EXPECT_TRUE(table->EndsFile(signedFile.size()));
}

TEST(PackageTrailer, MaskingOrderAndRoundTrip) {
  PackageSettings s;
  s.trailerMask = 0xFF00FF00;
  s.trailerRotation = 8;
  // Unmask: XOR first, then rotate right.
  EXPECT_EQ(UnmaskTrailerWord(0x12345678, s), 0x78ED34A9u);
  EXPECT_EQ(MaskTrailerWord(0x78ED34A9, s), 0x12345678u);
  for (unsigned rotation : {1u, 13u, 31u}) {
    s.trailerMask = 0x5A3C96E1;
    s.trailerRotation = rotation;
    for (std::uint32_t v : {0u, 1u, 0x80000000u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
      EXPECT_EQ(UnmaskTrailerWord(MaskTrailerWord(v, s), s), v);
      EXPECT_EQ(MaskTrailerWord(UnmaskTrailerWord(v, s), s), v);
    }
  }
}

}  // namespace
}  // namespace setup::package
