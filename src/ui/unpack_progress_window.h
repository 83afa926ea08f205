// Unpacking with the progress window: the unpack routines run on a thread of
// their own while this (the user-interface) thread handles window messages,
// opens the progress window when the show rule says so and keeps it current.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "install/unpack_progress.h"
#include "package/records.h"
#include "platform/platform.h"

namespace setup::ui {

// Runs `unpack` over `files` and, unless it is an update run, on a thread of
// its own while this thread keeps the progress window (titled `title`)
// responsive; the window shows once unpacking has taken over a second and
// is gone when this returns. What `unpack` raises is raised here.
void UnpackWithProgress(platform::Platform& os, const std::vector<package::TFilesEntry>& files, const std::wstring& title,
                        bool updateMode, const std::function<void(install::UnpackProgress&)>& unpack);

// Runs `unpack` here, reporting to nobody.
void UnpackWithoutProgress(const std::function<void(install::UnpackProgress&)>& unpack);

}  // namespace setup::ui
