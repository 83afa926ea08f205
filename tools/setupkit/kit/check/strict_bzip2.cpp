// One bzip2 stream decoded with the package library's reader, refusing
// anything but a complete, undamaged stream with nothing behind it.
#include "kit/check/strict_bzip2.h"

#include <string>

#include "kit/core/diagnostic_codes.h"
#include "kit/core/kit_error.h"
#include "package/bzip2_reader.h"
#include "package/errors.h"

namespace setupkit {
namespace pkg = setup::package;

std::uint64_t DecodeBzip2Strictly(std::span<const std::uint8_t> input, std::vector<std::uint8_t>* out,
                                  std::uint64_t limit) {
  std::vector<std::uint8_t> chunk(pkg::Bzip2Reader::kRequestSize);
  std::uint64_t total = 0;
  bool complete = false;
  try {
    // Damaged data and bytes behind the stream's end raise in the reader.
    pkg::Bzip2Reader reader(input);
    while (const std::size_t got = reader.Read(chunk)) {
      total += got;
      if (total > limit) break;
      if (out) out->insert(out->end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    }
    complete = reader.Complete();
  } catch (const pkg::PackageError& e) {
    throw KitError(codes::kSetupDamaged, e.what());
  }
  if (total > limit)
    throw KitError(codes::kSetupDamaged, "bzip2 stream decodes to more than " + std::to_string(limit) + " bytes");
  // The setup accepts a stream cut short; a sound package has none.
  if (!complete) throw KitError(codes::kSetupDamaged, "bzip2 stream is cut short");
  return total;
}

}  // namespace setupkit
