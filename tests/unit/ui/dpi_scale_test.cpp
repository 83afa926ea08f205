// Scaling the dialogs to the screen's pixels per inch: rounding, rectangles
// that keep touching, and the Install Options, download and progress
// layouts at 96, 120, 144 and 192 dots per inch, whole and unclipped.
#include <gtest/gtest.h>

#include <vector>

#include "ui/download_layout.h"
#include "ui/dpi_scale.h"
#include "ui/options_layout.h"
#include "ui/progress_layout.h"

namespace setup::ui {
namespace {

constexpr int kDpis[] = {96, 120, 144, 192};

bool Inside(const PixelRect& inner, int width, int height) {
  return inner.left >= 0 && inner.top >= 0 && inner.left + inner.width <= width && inner.top + inner.height <= height;
}

bool Overlap(const PixelRect& a, const PixelRect& b) {
  return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height && b.top < a.top + a.height;
}

TEST(DpiScale, LengthsRoundToTheNearestPixel) {
  struct Case {
    int value, dpi, scaled;
  };
  for (const Case& c : {Case{10, 96, 10}, Case{10, 120, 13}, Case{10, 144, 15}, Case{10, 192, 20}, Case{11, 144, 17},
                        Case{13, 120, 16}, Case{243, 120, 304}, Case{243, 144, 365}, Case{-5, 120, -6},
                        Case{0, 192, 0}, Case{1, 120, 1}, Case{10, 72, 8},
                        // an unknown answer counts as 96
                        Case{10, 0, 10}, Case{10, -96, 10}, Case{10, 5000, 10}}) {
    SCOPED_TRACE(testing::Message() << c.value << " at " << c.dpi);
    EXPECT_EQ(DpiScale(c.dpi)(c.value), c.scaled);
  }
}

TEST(DpiScale, RectanglesThatTouchKeepTouching) {
  for (const int dpi : {96, 110, 120, 125, 144, 168, 192, 240}) {
    const DpiScale s(dpi);
    const PixelRect a = s(PixelRect{3, 7, 11, 13}), b = s(PixelRect{14, 20, 5, 9});
    EXPECT_EQ(a.left + a.width, b.left) << dpi;
    EXPECT_EQ(a.top + a.height, b.top) << dpi;
  }
}

// The Install Options dialog grows with the screen: its width and height in
// proportion, the boxes one below the other, OK below the last box and
// inside the client area, whatever the frame takes.
TEST(DpiScale, InstallOptionsLayoutAtEveryDpi) {
  for (const int dpi : kDpis) {
    const DpiScale s(dpi);
    for (const int boxes : {1, 3, 10}) {
      SCOPED_TRACE(testing::Message() << dpi << " dpi, " << boxes << " boxes");
      EXPECT_EQ(OptionsOuterHeight(boxes, s), s(OptionsOuterHeight(boxes)));
      // The frame (title bar and borders) grows with the screen as well.
      const int clientHeight = OptionsOuterHeight(boxes, s) - s(25);
      const int clientWidth = s(kOptionsClientWidth);
      const PixelRect ok = OptionsOkPlace(clientHeight, s);
      EXPECT_TRUE(Inside(ok, clientWidth, clientHeight));
      // Edges are scaled, so a size may differ from its own scaling by a pixel.
      EXPECT_NEAR(ok.width, s(63), 1);
      EXPECT_NEAR(ok.height, s(21), 1);
      for (int k = 0; k < boxes; ++k) {
        const PixelRect box = OptionBoxPlace(k, s);
        EXPECT_TRUE(Inside(box, clientWidth, clientHeight)) << k;
        EXPECT_FALSE(Overlap(box, ok)) << k;
        if (k > 0) {
          EXPECT_EQ(box.top - OptionBoxPlace(k - 1, s).top, s(30 + 18 * k) - s(30 + 18 * (k - 1)));
        }
        // A line of the boxes' font fits in the box's height.
        EXPECT_GE(box.height, s(kOptionsFontHeight) + 2);
      }
      const PixelRect heading = s(kOptionsHeadingText);
      EXPECT_GE(heading.height, s(kOptionsHeadingFontHeight));
      EXPECT_FALSE(Overlap(heading, OptionBoxPlace(0, s)));
    }
  }
  // At 96 dots per inch the designed layout stands as it is.
  EXPECT_EQ(OptionBoxPlace(1, DpiScale(96)), (PixelRect{10, 48, 220, 20}));
  EXPECT_EQ(OptionsOuterHeight(2, DpiScale(96)), 136);
  EXPECT_EQ(OptionBoxPlace(1, DpiScale(192)), (PixelRect{20, 96, 440, 40}));
  EXPECT_EQ(OptionsOuterHeight(2, DpiScale(192)), 272);
}

// The download dialog's and the progress window's controls stay apart and
// inside their client areas at every density, and the texts' lines fit.
TEST(DpiScale, DownloadAndProgressLayoutsAtEveryDpi) {
  for (const int dpi : kDpis) {
    SCOPED_TRACE(testing::Message() << dpi << " dpi");
    const DpiScale s(dpi);
    const int width = s(kDownloadClientWidth), height = s(kDownloadClientHeight);
    const DownloadPlaces places = DownloadControlPlaces(height, s);
    const std::vector<PixelRect> download = {places.heading, places.memo,     places.explanation,
                                             places.list,    places.download, places.skip};
    for (std::size_t i = 0; i < download.size(); ++i) {
      EXPECT_TRUE(Inside(download[i], width, height)) << i;
      for (std::size_t j = 0; j < i; ++j) EXPECT_FALSE(Overlap(download[i], download[j])) << i << " " << j;
    }
    EXPECT_GE(s(kDownloadHeading).height, s(kDownloadHeadingFont));
    EXPECT_GE(s(kDownloadExplanation).height, 3 * s(kDownloadTextFont));  // three wrapped lines
    EXPECT_GE(s(kDownloadButton).height, s(kDownloadTextFont) + 8);

    const int progressWidth = s(kProgressClientWidth), progressHeight = s(kProgressClientHeight);
    EXPECT_TRUE(Inside(s(kProgressName), progressWidth, progressHeight));
    EXPECT_TRUE(Inside(s(kProgressBar), progressWidth, progressHeight));
    EXPECT_FALSE(Overlap(s(kProgressName), s(kProgressBar)));
    EXPECT_GE(s(kProgressName).height, s(kProgressFont));
  }
}

// At its designed height the download dialog stands as designed, scaled;
// sized taller or shorter, only the buttons move, keeping their distance
// to the bottom edge.
TEST(DownloadLayout, ButtonsKeepTheirDistanceToTheBottomEdge) {
  const DownloadPlaces designed = DownloadControlPlaces(kDownloadClientHeight);
  EXPECT_EQ(designed.download, kDownloadButton);
  EXPECT_EQ(designed.skip, kSkipButton);
  EXPECT_EQ(designed.memo, kDownloadMemo);

  const DpiScale s(144);
  for (const int extra : {-30, 0, 100}) {
    SCOPED_TRACE(extra);
    const int height = s(kDownloadClientHeight) + extra;
    const DownloadPlaces places = DownloadControlPlaces(height, s);
    EXPECT_EQ(places.list, s(kDownloadList));
    EXPECT_EQ(places.memo, s(kDownloadMemo));
    for (const PixelRect& button : {places.download, places.skip}) {
      EXPECT_EQ(height - button.top, s(kDownloadClientHeight - kDownloadButton.top));
      EXPECT_EQ(button.height, s(kDownloadButton).height);
    }
    EXPECT_EQ(places.download.left, s(kDownloadButton).left);
    EXPECT_EQ(places.skip.left, s(kSkipButton).left);
  }
}

}  // namespace
}  // namespace setup::ui
