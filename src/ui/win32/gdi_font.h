// RAII ownership of a GDI font created for the setup's dialogs.
#pragma once
#include <string>
#include <utility>

#include "platform/win32/windows_api.h"

namespace setup::ui::win32 {

// A font made with CreateFontW; DeleteObject when destroyed.
class GdiFont {
 public:
  // A font of `face`, `pixelHeight` pixels high (character height).
  GdiFont(const std::wstring& face, int pixelHeight, bool bold = false, bool italic = false) {
    Reset(face, pixelHeight, bold, italic);
  }
  GdiFont(const GdiFont&) = delete;
  GdiFont& operator=(const GdiFont&) = delete;
  ~GdiFont() {
    if (font_ != nullptr) ::DeleteObject(font_);
  }
  // Makes the font anew (as for a screen of another pixel density); the
  // old one is deleted, so controls using it must be given the new one.
  void Reset(const std::wstring& face, int pixelHeight, bool bold = false, bool italic = false) {
    if (font_ != nullptr) ::DeleteObject(font_);
    font_ = ::CreateFontW(-pixelHeight, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic ? TRUE : FALSE, FALSE, FALSE,
                          DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                          DEFAULT_PITCH | FF_DONTCARE, face.c_str());
  }
  // The font; nullptr when it could not be made (controls then keep the system font).
  HFONT Get() const { return font_; }

 private:
  HFONT font_ = nullptr;
};

}  // namespace setup::ui::win32
