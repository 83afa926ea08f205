// Reading and writing single registry values, and the application's own
// registry values (user language, install folder, product key path).
// Every routine opens its own key and closes it again; nothing is cached.
#pragma once
#include <string>

#include "platform/platform.h"
#include "platform/step_log.h"

namespace setup::system {

// A string value as stored (never expanded) or an integer value as
// decimal text; empty when the key or value is missing or of another type.
std::wstring ReadRegValue(platform::Registry& registry, platform::Hive hive, const std::wstring& key, const std::wstring& name);
// True when the key opens for reading and has the value.
bool RegValueExists(platform::Registry& registry, platform::Hive hive, const std::wstring& key, const std::wstring& name);
// Writes a string value under the current user's `key`, creating the key,
// and logs it; false when the key cannot be opened. A failing write raises.
bool WriteUserString(platform::Registry& registry, platform::StepLog& log, const std::wstring& key, const std::wstring& name,
                     const std::wstring& text);
// Logs a registry value the setup wrote.
void LogValueWritten(platform::StepLog& log, platform::Hive hive, const std::wstring& key, const std::wstring& name,
                     const std::wstring& value);
// The user's language of the application ("ENG", ...); empty when unset.
std::wstring ReadUserLanguage(platform::Registry& registry);
// The application's install folder as recorded under the product key;
// empty when unset.
std::wstring ReadInstallDir(platform::Platform& os);
// The product key path for the current IsWow64 answer.
std::wstring ProductKeyPath(platform::Machine& machine);

}  // namespace setup::system
