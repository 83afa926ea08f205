// Decoding the welcome picture with libjpeg, straight from memory into
// 32-bit pixels (blue, green, red, unused).
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <stdexcept>
#include <string>

#include <jpeglib.h>

#include "ui/picture.h"

namespace setup::ui {
namespace {

// libjpeg reports fatal errors through error_exit, which must not return.
// It jumps back to the decoder; only plain data lives between the two, so
// no destructor is skipped.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void OnFatalError(j_common_ptr info) {
  auto* errors = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

void IgnoreMessage(j_common_ptr, int) {}

// Decodes into `out`, whose pixels are already sized when the header was
// read. Returns false and fills `message` on a fault.
bool DecodeInto(std::span<const std::uint8_t> jpeg, sys::Picture& out, std::string& message) {
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnFatalError;
  errors.base.emit_message = IgnoreMessage;
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&info);
    message = errors.message;
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_EXT_BGRX;
  jpeg_start_decompress(&info);
  out.width = static_cast<int>(info.output_width);
  out.height = static_cast<int>(info.output_height);
  // Resizing may raise std::bad_alloc, which must not meet the jump: the
  // size is known here, so check it once before anything is allocated.
  const std::size_t rowBytes = static_cast<std::size_t>(info.output_width) * 4;
  const std::size_t bytes = rowBytes * info.output_height;
  if (out.pixels.size() != bytes) {
    jpeg_destroy_decompress(&info);
    message = "picture size " + std::to_string(out.width) + " x " + std::to_string(out.height);
    return false;
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.pixels.data() + rowBytes * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// Reads only the header: the picture's size. Returns false on a fault.
bool ReadSize(std::span<const std::uint8_t> jpeg, int& width, int& height, std::string& message) {
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnFatalError;
  errors.base.emit_message = IgnoreMessage;
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&info);
    message = errors.message;
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&info, TRUE);
  jpeg_calc_output_dimensions(&info);
  width = static_cast<int>(info.output_width);
  height = static_cast<int>(info.output_height);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

sys::Picture DecodeJpeg(std::span<const std::uint8_t> jpeg) {
  if (jpeg.empty()) throw std::runtime_error("The welcome picture is empty");
  std::string message;
  sys::Picture picture;
  int width = 0, height = 0;
  if (!ReadSize(jpeg, width, height, message))
    throw std::runtime_error("The welcome picture cannot be decoded: " + message);
  picture.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  if (!DecodeInto(jpeg, picture, message))
    throw std::runtime_error("The welcome picture cannot be decoded: " + message);
  return picture;
}

}  // namespace setup::ui
