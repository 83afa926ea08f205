// How a run ended, and the process exit code for it. Without the quiet
// switch the setup ends with 0 after every orderly ending and with 1 after
// an error that escaped every step; in quiet mode, where nobody reads a
// message, the exit code tells a deployment tool what happened instead.
#pragma once
#include <string_view>

namespace setup {

// The ways a run can end, as far as its caller needs to know.
enum class RunEnd {
  Installed,               // the setup items went through
  InstalledRestartNeeded,  // as Installed, and Windows Installer asked for a restart
  AdminRequired,           // the package asks for administrator rights and the user has none
  InstallFailed,           // the package's failure text ends the run
  PackageUnusable,         // no package, or a damaged or foreign one
  Abandoned,               // the user ended the run (welcome screen not confirmed)
  Refused,                 // an unsupported Windows or a failed start-up check
  HelpShown,               // the help switch listed the switches; nothing installed
  Error,                   // an error escaped every step
};

// Exit codes of quiet mode, as Windows Installer uses them.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitElevationRequired = 740;       // ERROR_ELEVATION_REQUIRED
inline constexpr int kExitInstallFailure = 1603;         // ERROR_INSTALL_FAILURE
inline constexpr int kExitPackageUnusable = 1620;        // ERROR_INSTALL_PACKAGE_INVALID
inline constexpr int kExitRestartRequired = 3010;        // ERROR_SUCCESS_REBOOT_REQUIRED

// The process exit code for a run that ended so, with or without the quiet switch.
int ExitCode(RunEnd end, bool quiet);

// A short description of the ending for the setup's log.
std::wstring_view Describe(RunEnd end);

}  // namespace setup
