// The package loader: maps the setup file, reads the package carried in it
// and fills the installer object, telling the user why when it cannot.
#include "package/package_reader.h"
#include "package/settings.h"
#include "setup/debugger_check.h"
#include "setup/installer.h"
#include "setup/stored_texts.h"

namespace setup {

bool TDataModule1::LoadPackage() {
  package::LoadFailure failure = package::LoadFailure::General;
  try {
    // The read-only mapping stands for the setup file in memory.
    SetupImage = os.files.MapFile(os.session.ModulePath());
    package::LoadResult result = package::ReadPackage(SetupImage->Bytes(), package::BuiltInSettings());
    failure = result.failure;
    if (failure == package::LoadFailure::None) {
      PackageHeader = result.package.header;
      HeaderFlags = PackageHeader.Flags;
      FileTable = std::move(result.package.files);
      SetupItems = std::move(result.package.items);
      PictureStream = std::move(result.package.picture);
    }
  } catch (...) {
    failure = package::LoadFailure::General;
  }

  if (failure != package::LoadFailure::None) Result = RunEnd::PackageUnusable;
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
      LogStep(L"Package not loaded: unreadable or damaged");
      ShowInfo(DescrambleText(kPackageUnreadable));
      return false;
  }

  if (DebuggerCheckFires(os)) {
    LogStep(L"Debugger attached; the run ends");
    Result = RunEnd::Refused;
    SetupImage.reset();
    return false;
  }
  LogStep(L"Package loaded: version " + std::to_wstring(PackageHeader.VersionMajor) + L"." +
          std::to_wstring(PackageHeader.VersionMinor) + L"." + std::to_wstring(PackageHeader.VersionBuild) + L", " +
          std::to_wstring(SetupItems.size()) + L" items, " + std::to_wstring(FileTable.size()) + L" files, " +
          (PictureStream ? L"with" : L"without") + L" welcome picture");
  return true;
}

}  // namespace setup
