// setupkit's bzip2 encoder against libbz2: whatever the input and however it
// is fed, the stream must decode with libbz2 to exactly the input. The first
// byte picks the block size and where the input is cut in two.
#include <bzlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "kit/pack/bzip2_encoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int level = 1 + data[0] % 9;
  const std::span<const std::uint8_t> input(data + 1, size - 1);
  const std::size_t cut = input.empty() ? 0 : (data[0] * 131u) % input.size();
  // One encoder per block size, kept from one input to the next as the
  // builder keeps its threads' encoders.
  static setupkit::Bzip2StreamEncoder* encoders[10] = {};
  if (!encoders[level]) encoders[level] = new setupkit::Bzip2StreamEncoder(level);
  setupkit::Bzip2StreamEncoder& encoder = *encoders[level];
  std::vector<std::uint8_t> stream;
  encoder.Feed(input.first(cut), false, stream);
  encoder.Feed(input.subspan(cut), true, stream);
  std::vector<char> out(input.size() + 1);
  auto length = static_cast<unsigned>(out.size());
  const int rc = BZ2_bzBuffToBuffDecompress(out.data(), &length, reinterpret_cast<char*>(stream.data()),
                                            static_cast<unsigned>(stream.size()), 0, 0);
  if (rc != BZ_OK || length != input.size() || (length > 0 && std::memcmp(out.data(), input.data(), length) != 0)) {
    std::abort();
  }
  return 0;
}
