// The optional downloads dialog's layout (see download_layout.h).
#include "ui/download_layout.h"

namespace setup::ui {

DownloadPlaces DownloadControlPlaces(int clientHeight, DpiScale scale) {
  DownloadPlaces places{scale(kDownloadHeading), scale(kDownloadExplanation), scale(kDownloadList),
                        scale(kDownloadMemo),    scale(kDownloadButton),      scale(kSkipButton)};
  const int buttonTop = clientHeight - scale(kDownloadClientHeight - kDownloadButton.top);
  places.download.top = buttonTop;
  places.skip.top = buttonTop;
  return places;
}

}  // namespace setup::ui
