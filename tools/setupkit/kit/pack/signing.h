// The build's signing step: a signing tool run on the finished setup file,
// and the checks that the signed file still is a sound setup file.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kit/io/temporary_file.h"

namespace setupkit {

// Why a signed setup file breaks the layout the setup reads, or nothing:
// it must carry a signature (the PE certificate table), the table must end
// the file, and the package's trailer must end where the table begins
// (behind at most the alignment's zero bytes).
std::optional<std::string> SignedLayoutProblem(std::span<const std::uint8_t> image);

// Runs the signing command `command` (split by SplitCommandText, "{in}" and
// "{out}" replaced in each argument, no shell) on the finished setup file at
// `staged`, a temporary file beside `target`. With "{out}" the tool writes
// the signed file to a new temporary file beside `target`, which is given
// back (the caller moves it into place or lets it be deleted); without it
// the tool signs `staged` in place and nothing is given back. The signed
// file is then checked with SignedLayoutProblem and VerifySetupFile.
// Raises KitError: sign-command, sign-failed, sign-layout, sign-damaged.
std::unique_ptr<TemporaryFile> SignSetupFile(const std::filesystem::path& staged, const std::filesystem::path& target,
                                             std::string_view command);

}  // namespace setupkit
