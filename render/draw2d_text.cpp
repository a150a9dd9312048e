// Text in the 2D drawing state: the current font, and the default font loaded the
// first time text is drawn or measured without one.
#include <GL/glew.h>

#include "foundation/engine_globals.h"
#include "math/tvec.h"
#include "platform/engine_error.h"
#include "platform/window.h"
#include "render/draw2d.h"
#include "render/font.h"

namespace gh {

namespace {

constexpr const char* kDefaultFont = "incbin::Arial9";

// Measuring keeps the default font object even when it could not be read (it then
// measures 0); drawing refuses to go on without it.
TGLFont& MeasuringFont() {
  if (!drawfont) {
    drawfont = New<TGLFont>();
    drawfont->Create(kDefaultFont);
  }
  return *drawfont;
}

}  // namespace

Ref<TGLFont> LoadFont(const std::string& path) {
  Ref<TGLFont> font = New<TGLFont>();
  return font->Create(path) ? font : nullptr;
}

int SetFont(TGLFont* font) {
  drawfont = font;
  return 0;
}

TGLFont* GetFont() { return drawfont.get(); }

int FontHeight() { return MeasuringFont().GetHeight(); }

int TextWidth(const std::string& text) { return MeasuringFont().TextLen(text); }

int DrawText(const std::string& text, int x, int y) {
  if (!drawfont) {
    drawfont = LoadFont(kDefaultFont);
    if (!drawfont) ScriptInputError("Failed to load default font.");
  }
  if (text.empty() || !GraphicsOpen()) return 0;
  BeginPrimitive();
  drawfont->DrawText(float(x), float(y), text, 0);
  EndPrimitive();
  glDisable(GL_ALPHA_TEST);
  return 0;
}

}  // namespace gh
