// Every registry key path, value name and access mask the setup uses, in one
// place. Paths are relative to the hive's root and start with a backslash.
#pragma once
#include <cstdint>

#include "platform/platform.h"

namespace setup::system::keys {

// ---- access masks
inline constexpr std::uint32_t kRead = platform::kKeyRead;                             // KEY_READ
inline constexpr std::uint32_t kReadWrite = platform::kKeyReadWrite;                   // KEY_READ | KEY_WRITE
inline constexpr std::uint32_t kFullAccess = platform::kKeyAllAccess;                  // KEY_ALL_ACCESS
inline constexpr std::uint32_t kRead64 = platform::kKeyRead | platform::kKeyWow64_64Key;   // 64-bit view

// ---- the application's keys
// Product key (local machine), native and as a 32-bit program sees it on 64-bit Windows.
inline constexpr wchar_t kProductKey[] = L"\\Software\\Veltrane\\Quorvix";
inline constexpr wchar_t kProductKeyWow64[] = L"\\Software\\Wow6432Node\\Veltrane\\Quorvix";
// The user's keys (current user).
inline constexpr wchar_t kSettingsKey[] = L"\\Software\\Veltrane\\Quorvix\\Settings";
inline constexpr wchar_t kInstallKey[] = L"\\Software\\Veltrane\\Quorvix\\Install";
// The install folder written under Wine when the recorded one is empty.
inline constexpr wchar_t kDefaultInstallDir[] = L"C:\\Program Files\\Veltrane\\Quorvix\\";

// ---- machine facts
inline constexpr wchar_t kWineKey[] = L"\\SOFTWARE\\Wine";  // current user

// ---- companions (local machine)
inline constexpr wchar_t kHaaliKey[] = L"\\SOFTWARE\\HaaliMkx";
inline constexpr wchar_t kHaaliKeyWow64[] = L"\\SOFTWARE\\Wow6432Node\\HaaliMkx";
inline constexpr wchar_t kHaaliServerKey[] =
    L"\\SOFTWARE\\Classes\\CLSID\\{55DA30FC-F16B-49FC-BAA5-AE59FC65F82D}\\InprocServer32";
inline constexpr wchar_t kHaaliServerKeyWow64[] =
    L"\\SOFTWARE\\Classes\\Wow6432Node\\CLSID\\{55DA30FC-F16B-49FC-BAA5-AE59FC65F82D}\\InprocServer32";
inline constexpr wchar_t kMmgAppPathKey[] = L"\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\mmg.exe";

// ---- installed programs (local machine), in the order scanned
inline constexpr wchar_t kUninstallKey[] = L"\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
inline constexpr wchar_t kUninstallKeyWow64[] =
    L"\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// ---- value names
inline constexpr wchar_t kInstallDirValue[] = L"InstallDir";          // product key
inline constexpr wchar_t kLanguageValue[] = L"Language";              // product and Settings keys
inline constexpr wchar_t kWineValue[] = L"Wine";                      // product key
inline constexpr wchar_t kHaaliInstallDirValue[] = L"HaaliInstall_Dir";  // product key
inline constexpr wchar_t kPathValue[] = L"Path";                      // Install key
inline constexpr wchar_t kNoHaaliInstallValue[] = L"NoHaaliInstall";  // Install key
inline constexpr wchar_t kTsMuxerPathValue[] = L"TSMuxer_Path";       // Settings key
inline constexpr wchar_t kMkvToolnixPathValue[] = L"MKVToolnix_Path"; // Settings key
inline constexpr wchar_t kHaaliDirValue[] = L"Install_Dir";           // Haali key
// The decoders the application uses (Settings key), written after the LAV
// filters' plug-in setup, with the decoder each names.
inline constexpr wchar_t kAudioFilterValue[] = L"Default_AudioFilter";
inline constexpr wchar_t kVideoMpegFilterValue[] = L"Default_VideoMpegFilter";
inline constexpr wchar_t kVideoH264FilterValue[] = L"Default_VideoH264Filter";
inline constexpr wchar_t kVideoH265FilterValue[] = L"Default_VideoH265Filter";
inline constexpr wchar_t kLavAudioDecoder[] = L"LAV Audio Decoder";
inline constexpr wchar_t kLavVideoDecoder[] = L"LAV Video Decoder";

}  // namespace setup::system::keys
