// The builder's own version, printed by `setupkit --version`.
#pragma once

namespace setupkit {

// Raised whenever the builder's behaviour or its manifest keys change.
inline constexpr const char* kSetupKitVersion = "1.1.0";

}  // namespace setupkit
