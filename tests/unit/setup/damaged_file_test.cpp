// Setup files a download or a forger may deliver, run from start-up on the
// fake platform: cut short, signed with a package hidden behind or inside
// the signature, or holding file names that would leave the temporary
// folder. Each shows the damaged-file message (exit code 1620 in quiet mode,
// a log line) and unpacks nothing; a bare setup program still ends silently,
// genuinely signed setups install, and the setup file is held for the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "package/certificate_table.h"
#include "pe_image_support.h"
#include "run_rig.h"
#include "setup/startup.h"
#include "system/stored_texts.h"

namespace setup {
namespace {

using testing_support::AppendCertificateTable;
using testing_support::MakeProgramImage;
using testing_support::RunRig;
using testing_support::TestPackage;
using Bytes = std::vector<std::uint8_t>;

constexpr wchar_t kLogPath[] = L"C:\\ProgramData\\Veltrane\\Quorvix\\setup.log";
constexpr std::size_t kProgramSize = 8192;

// A setup file with a PE program image.
Bytes PeSetupFile(const TestPackage& spec = {}) {
  TestPackage withImage = spec;
  withImage.programImage = MakeProgramImage(kProgramSize);
  return testing_support::MakeTestSetupFile(withImage);
}

Bytes Signed(Bytes file, std::size_t tableSize) {
  AppendCertificateTable(file, tableSize);
  return file;
}

struct Outcome {
  int code = 0;
  std::vector<std::wstring> seen;  // boxes and windows
  bool launched = false;           // any program started
  bool unpacked = false;           // any file created in the temporary folder
  std::string log;
};

Outcome RunFile(const Bytes& file, const std::wstring& arguments) {
  RunRig m;
  m.fake.files.AddFile(m.fake.session.modulePath, file);
  m.Arguments(arguments);
  Outcome o;
  o.code = RunSetup(m.fake.platform);
  o.seen = m.SeenByAPerson();
  o.launched = !m.fake.processes.launches.empty();
  for (const std::wstring& e : m.fake.events)
    if (e.starts_with(L"create file " + m.fake.files.tempPath)) o.unpacked = true;
  o.log = m.fake.files.ReadText(kLogPath).value_or("");
  return o;
}

const std::wstring& DamagedBox() {
  static const std::wstring box = L"box Info: " + system::DescrambleText(system::kPackageUnreadable);
  return box;
}

// The damaged-file ending in both modes: the message, or 1620 and a log line.
void ExpectDamaged(const Bytes& file, const std::string& logged) {
  const Outcome plain = RunFile(file, L"");
  EXPECT_EQ(plain.code, 0);
  EXPECT_EQ(plain.seen, std::vector<std::wstring>{DamagedBox()});
  EXPECT_FALSE(plain.launched);
  EXPECT_FALSE(plain.unpacked);
  const Outcome quiet = RunFile(file, L"/QUIET /LOG");
  EXPECT_EQ(quiet.code, 1620);
  EXPECT_TRUE(quiet.seen.empty());
  EXPECT_NE(quiet.log.find("Package not loaded: unreadable or damaged (" + logged), std::string::npos) << quiet.log;
  EXPECT_FALSE(quiet.launched);
}

TEST(DamagedSetupFile, ACutDownloadSaysSoWhereverItIsCut) {
  for (const bool isSigned : {false, true}) {
    const Bytes whole = isSigned ? Signed(PeSetupFile(), 9000) : PeSetupFile();
    const std::size_t middle = kProgramSize + (PeSetupFile().size() - kProgramSize) / 2;  // of the package
    for (int step = 0; step < 10; ++step) {
      const std::size_t size = middle + (whole.size() - 1 - middle) * step / 9;  // the last: one byte short
      SCOPED_TRACE(testing::Message() << (isSigned ? "signed" : "unsigned") << ", cut to " << size << " of "
                                      << whole.size());
      ExpectDamaged(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)),
                    isSigned ? "the certificate table" : "");
    }
  }
}

TEST(DamagedSetupFile, ABareSetupProgramStillEndsSilently) {
  for (const Bytes& bare : {MakeProgramImage(kProgramSize), Signed(MakeProgramImage(kProgramSize + 5), 3000)}) {
    const Outcome plain = RunFile(bare, L"");
    EXPECT_EQ(plain.code, 0);
    EXPECT_TRUE(plain.seen.empty());
    const Outcome quiet = RunFile(bare, L"/QUIET /LOG");
    EXPECT_EQ(quiet.code, 1620);
    EXPECT_NE(quiet.log.find("No package in the setup file"), std::string::npos) << quiet.log;
  }
}

TEST(DamagedSetupFile, GenuinelySignedSetupsInstall) {
  for (const std::size_t tableSize : {std::size_t{2000}, std::size_t{12000}}) {
    const Outcome o = RunFile(Signed(PeSetupFile(), tableSize), L"/QUIET");
    EXPECT_EQ(o.code, 0) << tableSize;
    EXPECT_TRUE(o.launched) << tableSize;
  }
}

// Another package behind the signature, the signature's size stretched over
// it, or its trailer inside the signature: never run, always refused.
TEST(DamagedSetupFile, APackageOutsideWhatTheSignatureCoversIsRefused) {
  const Bytes genuine = Signed(PeSetupFile(), 3000);
  const Bytes other = PeSetupFile({.items = {{.name = "other.exe"}}});
  const Bytes otherPackage(other.begin() + kProgramSize, other.end());

  Bytes appended = genuine;
  appended.insert(appended.end(), otherPackage.begin(), otherPackage.end());
  ExpectDamaged(appended, "the certificate table");

  Bytes widened = appended;
  const auto table = package::FindCertificateTable(genuine);
  ASSERT_TRUE(table);
  testing_support::SetSecurityDirectory(widened, static_cast<std::uint32_t>(table->offset),
                                        static_cast<std::uint32_t>(widened.size() - table->offset));
  ExpectDamaged(widened, "a package trailer ending at offset");

  Bytes inside = Signed(PeSetupFile(), 12000);
  std::copy(other.end() - 16, other.end(), inside.end() - 400);  // the other file's trailer
  ExpectDamaged(inside, "a package trailer ending at offset");
}

// File names are checked before anything is unpacked.
TEST(DamagedSetupFile, NamesThatLeaveTheTemporaryFolderUnpackNothing) {
  for (const std::string name : {"..\\..\\evil.exe", "C:\\evil.exe", "..", "NUL.exe", "evil.exe "}) {
    SCOPED_TRACE(name);
    ExpectDamaged(PeSetupFile({.items = {{.name = "tool.exe"}, {.name = name}}}), "the name of file 1 is not a plain");
  }
}

// The setup file is opened first, once, and held until the run ends: while
// the setup runs, nothing can delete or replace it.
TEST(DamagedSetupFile, TheSetupFileIsHeldForTheWholeRun) {
  RunRig m;
  m.fake.files.AddFile(m.fake.session.modulePath, PeSetupFile());
  bool deleted = true, replaced = true;
  m.fake.processes.ExitWith(L"tool.exe", 0, [&] {
    deleted = m.fake.files.DeleteFile(m.fake.session.modulePath);
    try {
      m.fake.files.CreateFile(m.fake.session.modulePath);
    } catch (const std::exception&) {
      replaced = false;
    }
  });
  EXPECT_EQ(RunSetup(m.fake.platform), 0);
  EXPECT_FALSE(deleted);
  EXPECT_FALSE(replaced);
  ASSERT_FALSE(m.fake.events.empty());
  EXPECT_EQ(m.fake.events.front(), L"open held file " + m.fake.session.modulePath);
  EXPECT_EQ(std::count(m.fake.events.begin(), m.fake.events.end(), L"open held file " + m.fake.session.modulePath), 1);
  EXPECT_TRUE(m.fake.files.DeleteFile(m.fake.session.modulePath)) << "released when the run ends";
}

}  // namespace
}  // namespace setup
