// Detection of the companion components the application works with: the
// Haali splitter (while the setup items run), and the LAV filters, tsMuxeR,
// MKVToolnix and the FreeSat/Freeview EPG tables (for the download offer).
// Each test looks afresh; a missing key, value or file answers false.
#pragma once
#include <string>

#include "platform/platform.h"
#include "platform/step_log.h"
#include "system/installer_list.h"

namespace setup::system {

// The Haali splitter: its keys, its folder and its two files.
bool HaaliSplitterInstalled(platform::Platform& os);
// The user asked for no splitter install (NoHaaliInstall non-zero).
bool HaaliInstallSuppressed(platform::Registry& registry);
// The splitter's recorded folder; empty when unset.
std::wstring ReadHaaliInstallDir(platform::Platform& os);
// Records the splitter's folder under the product key (even when empty), logged.
void StoreHaaliInstallDir(platform::Platform& os, platform::StepLog& log, const std::wstring& folder);
// The LAV filters, as the installed-programs list (absent: not known) names them.
bool LavFiltersInstalled(const TInstallerList* programs);
// tsMuxeR.exe in the folder the application recorded for it.
bool TsMuxerInstalled(platform::Platform& os);
// MKVToolnix: mkvmerge.exe in its recorded folder, else the installed-programs list.
bool MkvToolnixInstalled(platform::Platform& os, const TInstallerList* programs);
// The FreeSat/Freeview EPG tables in the install folder.
bool FreeSatTablesPresent(platform::Platform& os);

}  // namespace setup::system
