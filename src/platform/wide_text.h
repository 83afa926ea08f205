// Small text helpers shared by the setup's logic: UTF-8 <-> UTF-16 for
// error messages, and the A..Z-only case folding the setup's comparisons use.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace setup::platform {

// UTF-16 text to UTF-8 (for exception messages).
std::string WideToUtf8(std::wstring_view text);
// UTF-8 text to UTF-16 (for showing exception messages).
std::wstring Utf8ToWide(std::string_view text);
// Folds only the letters A..Z to lower case; every other character stays.
std::wstring LowerAscii(std::wstring_view text);
// The file-name part of a path: the text after the last '\' or ':'.
std::wstring FileNamePart(std::wstring_view path);
// The folder part of a path: the text up to and including the last '\' or ':'.
std::wstring FolderPart(std::wstring_view path);
// The text with a backslash appended when it does not end with one (an
// empty text becomes a single backslash).
std::wstring WithTrailingBackslash(std::wstring_view folder);
// True when two full paths name the same place as the system spells it:
// equal but for the case of A..Z and trailing backslashes.
bool SamePath(std::wstring_view a, std::wstring_view b);
// True for a full path that names its place by itself: a drive letter, a
// colon and a backslash ("C:\..."), or a network path ("\\server\...").
bool IsFullPath(std::wstring_view path);
// `value` as 16 upper-case hexadecimal digits (for names made unique by a
// random number).
std::wstring Hex16(std::uint64_t value);

}  // namespace setup::platform
