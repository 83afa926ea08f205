// Test pictures: JPEG files of a given size and kind, encoded in memory with
// libjpeg, and hostile variants made by rewriting their frame header.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace setup::testing {

// How a test picture is encoded.
struct JpegStyle {
  int components = 3;        // 1 grey, 3 colour (YCbCr), 4 CMYK
  bool progressive = false;  // progressive scans in place of one baseline scan
  bool fullChroma = false;   // colour at full resolution (4:4:4) in place of 4:2:0
  int restartRows = 0;       // a restart marker every so many rows of blocks; 0: none
  bool arithmetic = false;   // arithmetic coding in place of Huffman coding
};

// A width x height JPEG: a smooth colour gradient, baseline unless `style`
// says otherwise.
inline std::vector<std::uint8_t> MakeJpeg(int width, int height, JpegStyle style = {}) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = style.components;
  info.in_color_space = style.components == 1 ? JCS_GRAYSCALE : style.components == 4 ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  if (style.progressive) jpeg_simple_progression(&info);
  if (style.fullChroma) info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
  info.restart_in_rows = style.restartRows;
  info.arith_code = style.arithmetic ? TRUE : FALSE;
  jpeg_start_compress(&info, TRUE);
  const int n = style.components;
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * n);
  while (info.next_scanline < info.image_height) {
    for (int x = 0; x < width; ++x) {
      const auto red = static_cast<unsigned char>(x * 255 / (width > 1 ? width - 1 : 1));
      const auto green = static_cast<unsigned char>(info.next_scanline * 255 / (height > 1 ? height - 1 : 1));
      const unsigned char values[4] = {red, green, 128, 40};
      for (int c = 0; c < n; ++c) row[x * n + c] = values[c];
    }
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&info, &pointer, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<std::uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// The place of the frame header (SOF0, SOF1 or SOF2 segment, from its
// marker) in a JPEG file, found by walking its segments; 0 when none.
inline std::size_t FrameHeaderAt(const std::vector<std::uint8_t>& jpeg) {
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    const std::uint8_t marker = jpeg[at + 1];
    if (marker >= 0xC0 && marker <= 0xC2) return at;
    at += 2 + ((std::size_t{jpeg[at + 2]} << 8) | jpeg[at + 3]);
  }
  return 0;
}

// `jpeg` with the size its frame header states set to width x height (each
// below 65536); the picture data itself is left as it is.
inline std::vector<std::uint8_t> WithFrameSize(std::vector<std::uint8_t> jpeg, unsigned width, unsigned height) {
  const std::size_t at = FrameHeaderAt(jpeg);
  if (at == 0) std::abort();
  jpeg[at + 5] = static_cast<std::uint8_t>(height >> 8);
  jpeg[at + 6] = static_cast<std::uint8_t>(height);
  jpeg[at + 7] = static_cast<std::uint8_t>(width >> 8);
  jpeg[at + 8] = static_cast<std::uint8_t>(width);
  return jpeg;
}

// `jpeg` with a frame header that lists no components (its length fixed to
// match), the rest as it is.
inline std::vector<std::uint8_t> WithoutComponents(std::vector<std::uint8_t> jpeg) {
  const std::size_t at = FrameHeaderAt(jpeg);
  if (at == 0) std::abort();
  const std::size_t listed = jpeg[at + 9];
  jpeg.erase(jpeg.begin() + static_cast<std::ptrdiff_t>(at + 10),
             jpeg.begin() + static_cast<std::ptrdiff_t>(at + 10 + 3 * listed));
  jpeg[at + 2] = 0;
  jpeg[at + 3] = 8;
  jpeg[at + 9] = 0;
  return jpeg;
}

}  // namespace setup::testing
