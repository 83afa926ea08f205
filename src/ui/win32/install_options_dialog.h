// The Install Options dialog on Windows: a heading, one check box per
// optional setup item and an OK button.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace setup::ui::win32 {

// Shows the dialog modally: the boxes' ticked states after OK, absent when
// it was closed any other way (its close button, Alt+F4). Escape does
// nothing, as the dialog has no cancel button.
std::optional<std::vector<bool>> RunInstallOptionsDialog(const std::wstring& caption, const std::wstring& heading,
                                                         const std::vector<platform::OptionBox>& boxes);

}  // namespace setup::ui::win32
