// The Install Options dialog's layout (see options_layout.h).
#include "ui/options_layout.h"

namespace setup::ui {

PixelRect OptionBoxPlace(int k) { return {10, 30 + 18 * k, 220, 20}; }

int OptionsOuterHeight(int boxes) { return 18 * boxes + 100; }

PixelRect OptionsOkPlace(int clientHeight) {
  PixelRect ok = kOptionsOkDesigned;
  ok.top = clientHeight - (kOptionsDesignedClientHeight - kOptionsOkDesigned.top);
  return ok;
}

}  // namespace setup::ui
