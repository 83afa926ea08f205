// The optional downloads: which companion tools to offer, in which
// language, and handing the ticked ones to the application's plug-in setup
// tool, which downloads and installs them (see download_dialog.h).
#include "ui/download_dialog.h"

#include <array>
#include <string>
#include <vector>

#include "install/data_folders.h"
#include "install/folders.h"
#include "platform/wide_text.h"
#include "system/companions.h"
#include "system/process_runner.h"
#include "system/registry_keys.h"
#include "system/registry_values.h"

namespace setup::ui {
namespace {

constexpr std::uint32_t kInternetConnectionOffline = 0x20;  // INTERNET_CONNECTION_OFFLINE

// Where the authors' pages would be named, the plug-in tool knows them.
constexpr const wchar_t* kAuthorsPage = L"(see the plug-in tool)";

// The dialog's texts and the tools' descriptions in one language.
struct LanguageTexts {
  const wchar_t* language;
  platform::DownloadDialogTexts dialog;
  std::array<std::wstring, 4> descriptions;  // in the order of kTools
};

const std::array<LanguageTexts, 3>& Languages() {
  static const std::array<LanguageTexts, 3> languages = {{
      {L"GER",
       {L"Download", L"Zusätzliche Software aus dem Internet herunterladen",
        L"Hier können Sie nützliche kostenlose Programme aus dem Internet herunterladen und installieren, um "
        L"die Funktion des Quorvix zu verbessern und zu erweitern.",
        L"Download", L"Überspringen"},
       {std::wstring(L"The LAV Filters project ") +
            L"hervorragenden Open Source Wiedergabe-Filter für Windows XP/Vista/7/8. Webseite des Autors: " +
            kAuthorsPage,
        std::wstring(L"Network Optix tsMuxeR remuxing Tool zum Konvertieren verschiedener Formate. Webseite des "
                     L"Autors: ") +
            kAuthorsPage,
        std::wstring(L"The MKVToolnix project ") + L"Tool zum Erstellen von MKV-Dateien. Webseite des Autors: " +
            kAuthorsPage,
        L"EPG Huffman-Tabellen. Zum Dekomprimieren des EPGs einige britischer Sender (FreeSat/Freeview)."}},
      {L"ENG",
       {L"Download", L"Download additional software from the Internet",
        L"Here you can download and install useful free programs from the Internet to improve and expand the "
        L"function of the Quorvix.",
        L"Download", L"Skip"},
       {std::wstring(L"The LAV Filters project ") +
            L"of excellent open source rendering filter for Windows XP/Vista/7/8. Author's website: " + kAuthorsPage,
        std::wstring(L"Network Optix tsMuxeR remuxing tool to convert various formats. Author's website: ") +
            kAuthorsPage,
        std::wstring(L"The MKVToolnix project ") + L"tool for creating MKV files. Author's website: " + kAuthorsPage,
        L"EPG Huffman tables. To decompress EPG of some british channels."}},
      {L"FRE",
       {L"Télécharger", L"Télécharger des logiciels supplémentaires sur Internet",
        L"Ici vous pouvez télécharger des programmes gratuits utiles de l'Internet et l'installer afin "
        L"d'améliorer la fonction des Quorvix et d'élargir.",
        L"Télécharger", L"Skip"},
       {std::wstring(L"The LAV Filters project ") +
            L"de filtre de rendu open source excellente pour Windows XP/Vista/7/8. Site de l'auteur: " + kAuthorsPage,
        std::wstring(L"Réseau Optix tsMuxeR Remultiplexage outil pour convertir différents formats. Site de "
                     L"l'auteur: ") +
            kAuthorsPage,
        std::wstring(L"The MKVToolnix project ") + L"outil pour créer des fichiers MKV. Site de l'auteur: " +
            kAuthorsPage,
        L"EPG tables de Huffman. Pour décompresser l'EPG de certaines chaînes britanniques."}},
  }};
  return languages;
}

// The tools on offer, in list order.
struct Tool {
  const wchar_t* caption;
  const wchar_t* toolLine;               // descriptor file and display name for the plug-in tool
  bool (*present)(const DownloadContext&);  // the companion test
};

constexpr std::array<Tool, 4> kTools = {{
    {L"LAVFilters", L"lavfiltersc.kvf LAVFilters",
     [](const DownloadContext& run) { return system::LavFiltersInstalled(run.programs); }},
    {L"tsMuxeR", L"tsmuxerc.kvf tsMuxeR", [](const DownloadContext& run) { return system::TsMuxerInstalled(run.os); }},
    {L"MKVToolnix", L"mkvtoolnixc.kvf MKVToolnix",
     [](const DownloadContext& run) { return system::MkvToolnixInstalled(run.os, run.programs); }},
    {L"FreeSat/Freeview(UK)", L"freesat.kvf FreeSat-EPG",
     [](const DownloadContext& run) { return system::FreeSatTablesPresent(run.os); }},
}};

}  // namespace

bool IsOnline(platform::Machine& machine) {
  const auto flags = machine.ConnectedStateFlags();
  return flags && (*flags & kInternetConnectionOffline) == 0;
}

void ShowDownloadDialog(const DownloadContext& run) {
  platform::Platform& os = run.os;
  if (!IsOnline(os.machine)) return;

  const std::wstring language = system::ReadUserLanguage(os.registry);
  const LanguageTexts* texts = nullptr;
  for (const LanguageTexts& candidate : Languages()) {
    if (language == candidate.language) texts = &candidate;
  }
  if (texts == nullptr) return;

  // Rows for the tools that are missing, in tool order.
  std::vector<platform::DownloadRow> rows;
  std::vector<std::wstring> toolLines;
  for (std::size_t i = 0; i < kTools.size(); ++i) {
    if (kTools[i].present(run)) continue;
    rows.push_back({kTools[i].caption, texts->descriptions[i]});
    toolLines.emplace_back(kTools[i].toolLine);
  }
  if (rows.empty()) return;

  const auto ticked = os.windows.ShowDownloads(texts->dialog, rows);
  if (!ticked) return;

  // The plug-in tool expects the download folder; it is made here when the
  // folders above it are safe to write into, and a failure is left to the tool.
  try {
    if (const std::wstring folder = install::ProductDataFolder(os.files); !folder.empty())
      install::PrepareDataFolder({os, run.log}, run.createdDataFolders, folder + L"\\Download");
  } catch (...) {
  }

  // One tool after the other, in row order.
  for (std::size_t row = 0; row < ticked->size() && row < toolLines.size(); ++row) {
    if ((*ticked)[row]) RunPluginSetup(run, toolLines[row]);
  }
}

bool RunPluginSetup(const DownloadContext& run, const std::wstring& toolLine) {
  platform::Platform& os = run.os;
  // Without a recorded install folder the tool's path would be the root of
  // whatever drive is current, a place others may be able to write to:
  // nothing is started and nothing is recorded then.
  const std::wstring installDir = system::ReadInstallDir(os);
  if (installDir.empty()) return false;
  const std::wstring folder = platform::WithTrailingBackslash(installDir);
  const std::wstring path = folder + L"SetupPlugins.exe";
  const bool succeeded = RunAndWait(os, run.log, run.info, L"\"" + path + L"\"", toolLine, platform::kShowHidden) == 0;

  // The values are written whatever the tool's exit code.
  const std::wstring lowered = platform::LowerAscii(toolLine);
  if (lowered.find(L"tsmuxer") != std::wstring::npos) {
    system::WriteUserString(os.registry, run.log, system::keys::kSettingsKey, system::keys::kTsMuxerPathValue, folder + L"tsmuxer\\tsMuxeR.exe");
  }
  if (lowered.find(L"lavfilter") != std::wstring::npos) {
    system::WriteUserString(os.registry, run.log, system::keys::kSettingsKey, system::keys::kAudioFilterValue, system::keys::kLavAudioDecoder);
    system::WriteUserString(os.registry, run.log, system::keys::kSettingsKey, system::keys::kVideoMpegFilterValue, system::keys::kLavVideoDecoder);
    system::WriteUserString(os.registry, run.log, system::keys::kSettingsKey, system::keys::kVideoH264FilterValue, system::keys::kLavVideoDecoder);
    system::WriteUserString(os.registry, run.log, system::keys::kSettingsKey, system::keys::kVideoH265FilterValue, system::keys::kLavVideoDecoder);
  }
  return succeeded;
}

}  // namespace setup::ui
