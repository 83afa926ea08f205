// When the unpack progress window shows: never in an update run or a quiet
// run, and in other runs only once unpacking has taken longer than one second, so that
// quick installations show no flicker.
#pragma once
#include <cstdint>

namespace setup::ui {

// Unpacking time after which the progress window shows.
inline constexpr std::uint64_t kProgressDelayMilliseconds = 1000;

// Whether the run may show the progress window at all.
bool UnpackProgressAllowed(bool updateMode, bool quiet);

// Whether the progress window shows after `elapsedMilliseconds` of unpacking.
bool ShowUnpackProgress(std::uint64_t elapsedMilliseconds, bool updateMode, bool quiet);

}  // namespace setup::ui
