// The welcome picture's decoder on hostile pictures: frame headers that
// claim huge sizes, pictures cut short, without components, in colour spaces
// the setup does not show, progressive pictures whose whole-picture
// buffers pass the decoder's memory cap or with too many scans.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "jpeg_support.h"
#include "picture/jpeg_picture.h"

namespace setup {
namespace {

using testing::JpegStyle;
using testing::MakeJpeg;
using testing::WithFrameSize;

std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> jpeg, std::size_t keep) {
  jpeg.resize(keep);
  return jpeg;
}

// `jpeg`, a progressive picture, with its last scan repeated until it has
// `scans` scans (libjpeg warns of the odd progression and decodes on).
std::vector<std::uint8_t> WithScans(const std::vector<std::uint8_t>& jpeg, int scans) {
  int count = 0;
  std::size_t last = 0;
  for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {
      ++count;
      last = i;
    }
  }
  std::vector<std::uint8_t> out(jpeg.begin(), jpeg.end() - 2);  // without the end marker
  const std::vector<std::uint8_t> scan(jpeg.begin() + static_cast<std::ptrdiff_t>(last), jpeg.end() - 2);
  for (; count < scans; ++count) out.insert(out.end(), scan.begin(), scan.end());
  out.push_back(0xFF);
  out.push_back(0xD9);
  return out;
}

// The message DecodeJpeg raises, or "" when the picture decodes.
std::string RefusalOf(const std::vector<std::uint8_t>& jpeg) {
  try {
    (void)picture::DecodeJpeg(jpeg);
    return "";
  } catch (const std::runtime_error& e) {
    return e.what();
  }
}

TEST(WelcomePictureBounds, HostilePicturesAreRefusedWithTheirReason) {
  const std::vector<std::uint8_t> small = MakeJpeg(8, 8);
  const std::vector<std::uint8_t> photo = MakeJpeg(64, 48);
  const std::vector<std::uint8_t> progressive = MakeJpeg(64, 48, {.progressive = true});
  struct Case {
    const char* name;
    std::vector<std::uint8_t> jpeg;
    const char* reason;
  };
  const Case cases[] = {
      // 32769 x 32768 x 4 bytes is 2^32 + 2^17: 128 KiB once wrapped in 32 bits.
      {"size that wraps in 32 bits", WithFrameSize(small, 32769, 32768),
       "too large: 32769 x 32768 pixels (at most 4096 x 4096 pixels)"},
      {"largest size libjpeg reads", WithFrameSize(small, 65500, 65500), "too large: 65500 x 65500"},
      {"one column too wide", MakeJpeg(4097, 1), "too large: 4097 x 1"},
      {"one row too high", MakeJpeg(1, 4097), "too large: 1 x 4097"},
      {"wide and flat", WithFrameSize(small, 60000, 1), "too large: 60000 x 1"},
      {"no components", testing::WithoutComponents(small), "cannot be decoded: Empty JPEG image"},
      {"cut in the picture data", Cut(photo, photo.size() * 2 / 3), "Premature end of JPEG file"},
      {"cut before its end marker", Cut(photo, photo.size() - 2), "Premature end of JPEG file"},
      {"progressive, cut between scans", Cut(progressive, progressive.size() / 2), "Premature end of JPEG file"},
      {"cut in the frame header", Cut(small, testing::FrameHeaderAt(small) + 6), "cannot be decoded"},
      // A full-colour progressive picture at the size bound keeps 96 MiB of
      // coefficients while decoding.
      {"progressive 4:4:4 at the bound",
       WithFrameSize(MakeJpeg(16, 16, {.progressive = true, .fullChroma = true}), 4096, 4096),
       "needs more than 64 MiB of decoding memory"},
      {"CMYK", MakeJpeg(16, 16, {.components = 4}), "cannot be decoded"},
      {"501 scans", WithScans(progressive, 501), "it has more than 500 scans"},
      {"not a JPEG", {'G', 'I', 'F', '8', '9', 'a', 0, 0}, "cannot be decoded"},
      {"empty", {}, "empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string refusal = RefusalOf(c.jpeg);
    EXPECT_NE(refusal.find(c.reason), std::string::npos) << refusal;
  }
}

TEST(WelcomePictureBounds, PicturesWithinTheBoundsDecode) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> jpeg;
    int width, height;
  };
  const Case cases[] = {
      {"the designed size", MakeJpeg(400, 269), 400, 269},
      {"widest", MakeJpeg(4096, 1), 4096, 1},
      {"highest", MakeJpeg(1, 4096), 1, 4096},
      {"grey", MakeJpeg(33, 17, {.components = 1}), 33, 17},
      {"progressive", MakeJpeg(64, 48, {.progressive = true}), 64, 48},
      {"500 scans", WithScans(MakeJpeg(64, 48, {.progressive = true}), 500), 64, 48},
      // A 4:2:0 progressive picture at the bound needs 48 MiB of
      // coefficients: within the cap. Its scans, made for 16 x 16 pixels,
      // decode as damaged data, which is shown as it comes.
      {"progressive 4:2:0 at the bound", WithFrameSize(MakeJpeg(16, 16, {.progressive = true}), 4096, 4096), 4096,
       4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::Picture picture = picture::DecodeJpeg(c.jpeg);
    EXPECT_EQ(picture.width, c.width);
    EXPECT_EQ(picture.height, c.height);
    EXPECT_EQ(picture.pixels.size(), static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height) * 4);
  }
}

}  // namespace
}  // namespace setup
