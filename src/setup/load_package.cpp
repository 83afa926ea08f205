// The package loader: reads the package carried in the held setup file
// and fills the installer object, telling the user why when it cannot.
#include <stdexcept>
#include <string>
#include <vector>

#include "package/file_names.h"
#include "package/package_reader.h"
#include "package/settings.h"
#include "package/setup_file_source.h"
#include "platform/wide_text.h"
#include "setup/installer.h"
#include "system/stored_texts.h"

namespace setup {

namespace {

// The first file name that, as the running system turns it into wide text,
// is no plain file name; the 8-bit names were checked as the package was read.
std::wstring WideNameFault(platform::Session& session, const std::vector<package::TFilesEntry>& files) {
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (const char* fault = package::FileNameFault(session.AnsiToWide(files[i].Name.bytes())))
      return L"the name of file " + std::to_wstring(i) + L" is not a plain file name: it " + platform::Utf8ToWide(fault);
  }
  return {};
}

}  // namespace

bool TDataModule1::LoadPackage() {
  package::LoadFailure failure = package::LoadFailure::General;
  std::wstring detail;
  try {
    // Read through the held file, a bounded piece at a time; a read the
    // system refuses is a failure like any other (its message is the detail).
    if (!SetupFile) throw std::runtime_error("the setup file is not held");
    const package::SetupFileSource source(*SetupFile);
    package::LoadResult result = package::ReadPackage(source, package::BuiltInSettings());
    failure = result.failure;
    detail = platform::Utf8ToWide(result.detail);
    if (failure == package::LoadFailure::None) detail = WideNameFault(os_.session, result.package.files);
    if (!detail.empty() && failure == package::LoadFailure::None) failure = package::LoadFailure::General;
    if (failure == package::LoadFailure::None) {
      PackageHeader = result.package.header;
      FileTable = std::move(result.package.files);
      SetupItems = std::move(result.package.items);
      PictureStream = std::move(result.package.picture);
    }
  } catch (const std::exception& error) {
    failure = package::LoadFailure::General;
    detail = platform::Utf8ToWide(error.what());
  } catch (...) {
    failure = package::LoadFailure::General;
  }

  if (failure != package::LoadFailure::None) result_ = RunEnd::PackageUnusable;
  switch (failure) {
    case package::LoadFailure::None:
      break;
    case package::LoadFailure::NoMarker:
      // Not a setup file with a package: end silently.
      LogStep(L"No package in the setup file");
      return false;
    case package::LoadFailure::Checksum:
      LogStep(L"Package not loaded: checksum mismatch");
      ShowInfo(L"CRC32 error! File corrupted!");
      return false;
    case package::LoadFailure::Decryption:
      LogStep(L"Package not loaded: decryption failed");
      ShowInfo(L"File decryption failed!");
      return false;
    case package::LoadFailure::General:
    default:
      LogStep(L"Package not loaded: unreadable or damaged" + (detail.empty() ? L"" : L" (" + detail + L")"));
      ShowInfo(system::DescrambleText(system::kPackageUnreadable));
      return false;
  }

  if (RefusedForDebugger(false)) return false;
  LogStep(L"Package loaded: version " + std::to_wstring(PackageHeader.VersionMajor) + L"." +
          std::to_wstring(PackageHeader.VersionMinor) + L"." + std::to_wstring(PackageHeader.VersionBuild) + L", " +
          std::to_wstring(SetupItems.size()) + L" items, " + std::to_wstring(FileTable.size()) + L" files, " +
          (PictureStream ? L"with" : L"without") + L" welcome picture");
  return true;
}

}  // namespace setup
