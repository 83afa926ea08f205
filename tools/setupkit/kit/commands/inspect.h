// The `inspect` command: everything a setup file's package holds, as text
// or as JSON.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kit/check/setup_facts.h"
#include "kit/identity/identity.h"
#include "package/package_reader.h"

namespace setupkit {

// What inspect shows. When the package cannot be read, only the trailer is
// filled and `loadProblem` says why.
struct InspectReport {
  TrailerFacts trailer;
  std::string architecture;             // the program image's: "x86", "x64", another machine in hex; empty: no PE image
  std::string loadProblem;              // empty when the package was read
  setup::package::Package package;
  std::vector<PackedFileFacts> files;   // table order
  std::vector<std::size_t> runOrder;    // item positions in run order
  // The program image's icon and version information; absent when its
  // resources cannot be read, `identityProblem` then says why.
  std::optional<IdentityFacts> identity;
  std::string identityProblem;
};

// Reads the package of `image`. Raises KitError when the file carries no
// package trailer at all.
InspectReport InspectSetupFile(std::span<const std::uint8_t> image);

// The report as readable text; texts are decoded from Windows-1252 to UTF-8.
std::string FormatInspectText(const InspectReport& report);

// The same report as one JSON object.
std::string FormatInspectJson(const InspectReport& report);

}  // namespace setupkit
