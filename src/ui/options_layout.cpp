// The Install Options dialog's layout (see options_layout.h).
#include "ui/options_layout.h"

namespace setup::ui {

PixelRect OptionBoxPlace(int k, DpiScale scale) { return scale(PixelRect{10, 30 + 18 * k, 220, 20}); }

int OptionsOuterHeight(int boxes, DpiScale scale) { return scale(18 * boxes + 100); }

PixelRect OptionsOkPlace(int clientHeight, DpiScale scale) {
  PixelRect ok = scale(kOptionsOkDesigned);
  ok.top = clientHeight - scale(kOptionsDesignedClientHeight - kOptionsOkDesigned.top);
  return ok;
}

}  // namespace setup::ui
