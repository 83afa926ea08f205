// Decoding the welcome picture with libjpeg, straight from memory into
// 32-bit pixels (blue, green, red, unused), within fixed memory bounds: the
// frame header's size is checked before anything is allocated, and libjpeg's
// whole-picture buffers are capped.
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <new>
#include <stdexcept>
#include <string>

#include <jpeglib.h>
#include <jerror.h>  // message codes, after jpeglib.h

#include "picture/jpeg_picture.h"

namespace setup::picture {
namespace {

// libjpeg reports fatal errors through error_exit, which must not return.
// It jumps back to the decoder; only plain data lives between the two, so
// no destructor is skipped.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool ownMessage;  // `message` is the decoder's own, not libjpeg's
};

// Each scan of a progressive picture passes over all its coefficients, so a
// small file of many empty scans could keep the setup busy for hours; real
// pictures have about ten.
constexpr int kMaxScans = 500;

[[noreturn]] void Fail(j_common_ptr info) {
  auto* errors = reinterpret_cast<ErrorManager*>(info->err);
  if (info->err->msg_code == JERR_NO_BACKING_STORE) {
    // libjpeg asks for a backing store only when its whole-picture buffers
    // would pass the memory cap.
    std::snprintf(errors->message, sizeof errors->message, "it needs more than %u MiB of decoding memory",
                  static_cast<unsigned>(kMaxPictureDecoderMemory >> 20));
    errors->ownMessage = true;
  } else {
    (*info->err->format_message)(info, errors->message);
  }
  std::longjmp(errors->jump, 1);
}

void OnFatalError(j_common_ptr info) { Fail(info); }

// Called by libjpeg between scans and rows: stops at too many scans.
void OnProgress(j_common_ptr info) {
  const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number <= kMaxScans) return;
  auto* errors = reinterpret_cast<ErrorManager*>(info->err);
  std::snprintf(errors->message, sizeof errors->message, "it has more than %d scans", kMaxScans);
  errors->ownMessage = true;
  std::longjmp(errors->jump, 1);
}

// Warnings are passed over (libjpeg decodes on), except the end of the data
// before the end of the picture: a picture cut short is refused, not shown
// with a grey remainder.
void OnMessage(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) Fail(info);
}

std::string SizeText(std::uint64_t width, std::uint64_t height) {
  return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

// Decodes into `out`. Returns false and fills `message` on a fault.
bool DecodeInto(std::span<const std::uint8_t> jpeg, platform::Picture& out, std::string& message) {
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  jpeg_progress_mgr progress{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnFatalError;
  errors.base.emit_message = OnMessage;
  progress.progress_monitor = OnProgress;
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&info);
    message = errors.ownMessage ? std::string(errors.message) : std::string("it cannot be decoded: ") + errors.message;
    return false;
  }
  jpeg_create_decompress(&info);
  info.progress = &progress;
  info.mem->max_memory_to_use = static_cast<long>(kMaxPictureDecoderMemory);
  jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&info, TRUE);
  // The frame header's size decides every allocation that follows: check
  // it before libjpeg sets up its buffers.
  if (!PictureSizeAllowed(info.image_width, info.image_height)) {
    message = "it is too large: " + SizeText(info.image_width, info.image_height) + " (at most " +
              SizeText(kMaxPictureWidth, kMaxPictureHeight) + ")";
    jpeg_destroy_decompress(&info);
    return false;
  }
  info.out_color_space = JCS_EXT_BGRX;
  jpeg_start_decompress(&info);
  const std::uint64_t width = info.output_width;
  const std::uint64_t height = info.output_height;
  if (!PictureSizeAllowed(width, height) || info.output_components != 4) {
    message = "it decodes to an unexpected size: " + SizeText(width, height);
    jpeg_destroy_decompress(&info);
    return false;
  }
  // Both sides are at most 4096, so these products stay far below 2^32.
  const std::size_t rowBytes = static_cast<std::size_t>(width * 4);
  const std::size_t bytes = static_cast<std::size_t>(width * height * 4);
  try {
    out.pixels.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    jpeg_destroy_decompress(&info);
    message = "there is not enough memory for its " + SizeText(width, height);
    return false;
  }
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.pixels.data() + rowBytes * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

bool PictureSizeAllowed(std::uint64_t width, std::uint64_t height) {
  return width >= 1 && height >= 1 && width <= kMaxPictureWidth && height <= kMaxPictureHeight;
}

platform::Picture DecodeJpeg(std::span<const std::uint8_t> jpeg) {
  if (jpeg.empty()) throw std::runtime_error("The welcome picture is empty");
  std::string message;
  platform::Picture picture;
  if (!DecodeInto(jpeg, picture, message)) throw std::runtime_error("The welcome picture is refused: " + message);
  return picture;
}

}  // namespace setup::picture
