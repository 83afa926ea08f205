// The optional downloads: which companion tools to offer, in which
// language, and handing the ticked ones to the application's plug-in setup
// tool, which downloads and installs them.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/step_log.h"
#include "system/info_channel.h"

namespace setup::ui {

// What the download offer works with.
struct DownloadContext {
  platform::Platform& os;
  platform::StepLog& log;
  system::InfoChannel& info;                // a plug-in tool that cannot start is told here
  const std::vector<std::wstring>& programs;  // the installed programs' names (system/installer_list.h); empty when unknown
  std::set<std::wstring>& createdDataFolders;  // install/data_folders.h
};

// True when Windows reports a connection that is not offline.
bool IsOnline(platform::Machine& machine);
// Offers the missing companion tools in the user's language when online,
// and runs the plug-in setup tool for each one ticked, in row order.
void ShowDownloadDialog(const DownloadContext& run);
// Runs the installed plug-in setup tool with `toolLine` and records the
// tool's values; false when it failed or no install folder is recorded.
bool RunPluginSetup(const DownloadContext& run, const std::wstring& toolLine);

}  // namespace setup::ui
