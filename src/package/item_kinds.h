// The setup-item kinds' facts in one table: each kind's name in a manifest,
// the words the setup's log gives it, what it does with its file and what
// the builder checks that file for. The setup and the builder both read it.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "package/records.h"

namespace setup::package {

// What the builder checks an item's file for before packing it.
enum class ItemFileCheck {
  None,                     // any file
  WindowsInstallerPackage,  // a compound file, as every .msi is
  WindowsProgram,           // a PE image Windows can start (or a .bat/.cmd script)
};

// One kind's facts.
struct ItemKindFacts {
  SetupItemKind kind;
  std::string_view name;      // its manifest name: "run", "copy-keep"
  std::wstring_view logName;  // how the setup's log names it, after its number: "program"
  bool startsProgram;         // the setup starts a process with its file and parameters
  bool copies;                // the setup copies its file into the target folder
  bool replacesExisting;      // a copy that replaces a file of the same name
  ItemFileCheck fileCheck;
};

// Every kind, in the order the manifest reference lists them; kKindNone
// stands for every value not in the table too.
inline constexpr std::array<ItemKindFacts, 5> kItemKinds = {{
    {kKindRun, "run", L"program", true, false, false, ItemFileCheck::WindowsProgram},
    {kKindMsi, "msi", L"Windows Installer", true, false, false, ItemFileCheck::WindowsInstallerPackage},
    {kKindCopy, "copy", L"copy", false, true, true, ItemFileCheck::None},
    {kKindCopyKeep, "copy-keep", L"copy, keep an existing file", false, true, false, ItemFileCheck::None},
    {kKindNone, "none", L"nothing to do", false, false, false, ItemFileCheck::None},
}};

// The facts of a SetupRecord::Kind value; any value not in the table does
// nothing, as kKindNone.
inline constexpr const ItemKindFacts& ItemKindOf(std::uint32_t kind) {
  for (const ItemKindFacts& k : kItemKinds) {
    if (k.kind == kind) return k;
  }
  return kItemKinds.back();
}

// Whether the setup does anything with the item's file.
inline constexpr bool UsesFile(const ItemKindFacts& k) { return k.startsProgram || k.copies; }

}  // namespace setup::package
