// libFuzzer target for the welcome picture's decoder. Any input either
// decodes to a picture within the size bound, with exactly its pixels, or
// raises std::runtime_error. The memory the decoder holds at once is
// measured through the sanitizer's allocation hooks and must stay below the
// bound the decoder states: the pixels of the largest picture, libjpeg's
// capped whole-picture buffers and room for its row buffers.
#include <sanitizer/allocator_interface.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <stdexcept>

#include "picture/jpeg_picture.h"

namespace {

using setup::picture::kMaxPictureDecoderMemory;
using setup::picture::kMaxPictureHeight;
using setup::picture::kMaxPictureWidth;

// Row buffers and libjpeg's small pools: they grow with the width and the
// components only.
constexpr std::size_t kRowBufferAllowance = std::size_t{16} << 20;
constexpr std::size_t kMemoryBound =
    std::size_t{kMaxPictureWidth} * kMaxPictureHeight * 4 + kMaxPictureDecoderMemory + kRowBufferAllowance;

// Live bytes and their peak while one input is decoded. The fuzzer runs one
// input at a time on one thread, so plain counters serve.
bool g_counting = false;
std::size_t g_live = 0;
std::size_t g_peak = 0;
std::size_t g_highest = 0;  // the highest peak of the whole run

void OnMalloc(const volatile void*, std::size_t size) {
  if (!g_counting) return;
  g_live += size;
  if (g_live > g_peak) g_peak = g_live;
}

void OnFree(const volatile void* pointer) {
  if (!g_counting || pointer == nullptr) return;
  const std::size_t size = __sanitizer_get_allocated_size(const_cast<const void*>(pointer));
  g_live = size > g_live ? 0 : g_live - size;
}

void Require(bool condition) {
  if (!condition) std::abort();
}

void ReportHighest() {
  std::fprintf(stderr, "jpeg_picture_fuzzer: highest decoder memory %zu bytes (bound %zu)\n", g_highest,
               kMemoryBound);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
  std::atexit(ReportHighest);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  g_live = g_peak = 0;
  g_counting = true;
  try {
    const setup::platform::Picture picture = setup::picture::DecodeJpeg(std::span<const std::uint8_t>(data, size));
    Require(picture.width >= 1 && static_cast<std::uint32_t>(picture.width) <= kMaxPictureWidth);
    Require(picture.height >= 1 && static_cast<std::uint32_t>(picture.height) <= kMaxPictureHeight);
    Require(picture.pixels.size() ==
            static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4);
  } catch (const std::runtime_error&) {
  }
  g_counting = false;
  if (g_peak > g_highest) g_highest = g_peak;
  if (g_peak > kMemoryBound) {
    std::fprintf(stderr, "decoder held %zu bytes at once, above the bound of %zu\n", g_peak, kMemoryBound);
    std::abort();
  }
  return 0;
}
