// The exit code table (see exit_codes.h).
#include "setup/exit_codes.h"

namespace setup {

int ExitCode(RunEnd end, bool quiet) {
  if (!quiet) return end == RunEnd::Error ? kExitError : kExitSuccess;
  switch (end) {
    case RunEnd::Installed:
    case RunEnd::HelpShown:
      return kExitSuccess;
    case RunEnd::InstalledRestartNeeded:
      return kExitRestartRequired;
    case RunEnd::AdminRequired:
      return kExitElevationRequired;
    case RunEnd::InstallFailed:
      return kExitInstallFailure;
    case RunEnd::PackageUnusable:
      return kExitPackageUnusable;
    case RunEnd::Abandoned:
    case RunEnd::Refused:
    case RunEnd::Error:
      break;
  }
  return kExitError;
}

std::wstring_view Describe(RunEnd end) {
  switch (end) {
    case RunEnd::Installed:
      return L"installed";
    case RunEnd::InstalledRestartNeeded:
      return L"installed, a restart is needed";
    case RunEnd::AdminRequired:
      return L"administrator rights missing";
    case RunEnd::InstallFailed:
      return L"installation failed";
    case RunEnd::PackageUnusable:
      return L"no usable package";
    case RunEnd::Abandoned:
      return L"abandoned";
    case RunEnd::Refused:
      return L"refused to run";
    case RunEnd::Error:
      return L"ended by an error";
    case RunEnd::HelpShown:
      return L"switches listed, nothing installed";
  }
  return L"unknown";
}

}  // namespace setup
