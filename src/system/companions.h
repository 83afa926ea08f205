// Detection of the companion components the application works with: the
// Haali splitter (while the setup items run), and the LAV filters, tsMuxeR,
// MKVToolnix and the FreeSat/Freeview EPG tables (for the download offer).
// Each test looks afresh; a missing key, value or file answers false.
#pragma once
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/step_log.h"

namespace setup::system {

// The Haali splitter: its keys, its folder and its two files.
bool HaaliSplitterInstalled(platform::Platform& os);
// The user asked for no splitter install (NoHaaliInstall non-zero).
bool HaaliInstallSuppressed(platform::Registry& registry);
// The splitter's recorded folder; empty when unset.
std::wstring ReadHaaliInstallDir(platform::Platform& os);
// Records the splitter's folder under the product key (even when empty), logged.
void StoreHaaliInstallDir(platform::Platform& os, platform::StepLog& log, const std::wstring& folder);
// The LAV filters, among the installed programs' names (system/installer_list.h;
// empty: none known).
bool LavFiltersInstalled(const std::vector<std::wstring>& programs);
// tsMuxeR.exe in the folder the application recorded for it.
bool TsMuxerInstalled(platform::Platform& os);
// MKVToolnix: mkvmerge.exe in its recorded folder, else among the
// installed programs' names.
bool MkvToolnixInstalled(platform::Platform& os, const std::vector<std::wstring>& programs);
// The FreeSat/Freeview EPG tables in the install folder.
bool FreeSatTablesPresent(platform::Platform& os);

}  // namespace setup::system
