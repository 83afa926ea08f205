// Reading and writing single registry values, and the application's own
// registry values (user language, install folder, product key path).
// Every routine opens its own key and closes it again; nothing is cached.
#pragma once
#include <string>

#include "platform/platform.h"
#include "platform/step_log.h"

namespace setup {

// A string value as stored (never expanded) or an integer value as
// decimal text; empty when the key or value is missing or of another type.
std::wstring ReadRegValue(sys::Registry& registry, sys::Hive hive, const std::wstring& key, const std::wstring& name);
// True when the key opens for reading and has the value.
bool RegValueExists(sys::Registry& registry, sys::Hive hive, const std::wstring& key, const std::wstring& name);
// Writes a string value under the current user's `key`, creating the key,
// and logs it; false when the key cannot be opened. A failing write raises.
bool WriteUserString(sys::Registry& registry, StepLog& log, const std::wstring& key, const std::wstring& name,
                     const std::wstring& text);
// Logs a registry value the setup wrote.
void LogValueWritten(StepLog& log, sys::Hive hive, const std::wstring& key, const std::wstring& name,
                     const std::wstring& value);
// The user's language of the application ("ENG", ...); empty when unset.
std::wstring ReadUserLanguage(sys::Registry& registry);
// The application's install folder as recorded under the product key;
// empty when unset.
std::wstring ReadInstallDir(sys::Platform& os);
// The product key path for the current IsWow64 answer.
std::wstring ProductKeyPath(sys::Machine& machine);

}  // namespace setup
