// The manifest's names of the setup-item kinds, used both to read manifests
// and to show built setup files.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "package/records.h"

namespace setupkit {

// One kind and its manifest name.
struct ItemKindName {
  std::string_view name;
  std::uint32_t kind;
};

inline constexpr std::array<ItemKindName, 5> kItemKinds = {{
    {"run", setup::package::kKindRun},
    {"msi", setup::package::kKindMsi},
    {"copy", setup::package::kKindCopy},
    {"copy-keep", setup::package::kKindCopyKeep},
    {"none", setup::package::kKindNone},
}};

// "run", "msi", "copy", "copy-keep", or "none" for any other value.
inline std::string KindName(std::uint32_t kind) {
  for (const ItemKindName& k : kItemKinds) {
    if (k.kind == kind) return std::string(k.name);
  }
  return "none";
}

}  // namespace setupkit
