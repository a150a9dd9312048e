#include "render/draw2d.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "assets/texture.h"
#include "foundation/engine_globals.h"
#include "math/tvec.h"
#include "platform/window.h"
#include "render/buffer.h"
#include "render/font.h"
#include "render/line_pixels.h"

namespace gh {

Ref<TVec4> drawcolor;
Ref<TVec2> texcoordextent;
int blendmode = 0;
Ref<TVec4> drawviewport;
Ref<TGLFont> drawfont;

namespace {

// Line pixels are limited to the current buffer; no buffer is larger than this.
constexpr int kLargestBuffer = 32768;

int CurrentLimit(int size) { return std::clamp(size, 0, kLargestBuffer); }

// One pixel high or wide spans are quads, whose edges on pixel boundaries cover
// exactly the pixels between them; clamped just outside the buffer so that far ends
// keep their float precision. A line has no back face: culling is off while the quad
// is drawn, whatever front face a camera pass left, and as it was afterwards.
void DrawSpan(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int width, int height) {
  const double left = double(std::clamp<int64_t>(std::min(x1, x2), -1, width + 1));
  const double right = double(std::clamp<int64_t>(std::max(x1, x2) + 1, -1, width + 1));
  const double top = double(std::clamp<int64_t>(std::min(y1, y2), -1, height + 1));
  const double bottom = double(std::clamp<int64_t>(std::max(y1, y2) + 1, -1, height + 1));
  const bool culling = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
  if (culling) glDisable(GL_CULL_FACE);
  glBegin(GL_QUADS);
  glVertex2d(left, top);
  glVertex2d(left, bottom);
  glVertex2d(right, bottom);
  glVertex2d(right, top);
  glEnd();
  if (culling) glEnable(GL_CULL_FACE);
}

// GL's line rules leave out an end pixel (which one depends on the direction and the
// driver), so lines are drawn pixel by pixel: each once, both ends included.
int DrawLine64(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  if (!GraphicsOpen()) return 0;
  BeginPrimitive();
  const int width = currentbuffer ? CurrentLimit(currentbuffer->Width()) : 0;
  const int height = currentbuffer ? CurrentLimit(currentbuffer->Height()) : 0;
  if (x1 == x2 || y1 == y2) {
    DrawSpan(x1, y1, x2, y2, width, height);
  } else {
    glBegin(GL_POINTS);
    LinePixels(x1, y1, x2, y2, width, height).ForEach([](int x, int y) {
      glVertex2f(float(x) + 0.5f, float(y) + 0.5f);
    });
    glEnd();
  }
  EndPrimitive();
  return 0;
}

// A rectangle's edges along one axis, from `start` to start + size, moved to just
// outside the buffer (0 to limit) when they lie further out, each texture coordinate
// moved with its edge. GL clips in single precision: a quad reaching a billion pixels
// past the buffer lost whole triangles of the part inside it.
struct RectEdges {
  double first, second, firstTex, secondTex;
};

RectEdges ClampedEdges(int start, int size, double extent, int limit) {
  const double from = start, to = double(int64_t(start) + size);
  const double first = std::clamp(from, -1.0, limit + 1.0), second = std::clamp(to, -1.0, limit + 1.0);
  if (from == to) return {from, to, 0, extent};
  return {first, second, extent * (first - from) / (to - from), extent * (second - from) / (to - from)};
}

// Truncates toward zero as a float to int conversion does, within a range GL takes.
GLint ScissorInt(float value) {
  if (std::isnan(value)) return 0;
  constexpr float kLimit = float(1 << 30);
  return GLint(std::clamp(value, -kLimit, kLimit));
}

}  // namespace

void ApplyBlendMode() {
  switch (blendmode) {
    case 1:
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case 2:
      glEnable(GL_BLEND);
      glBlendFunc(GL_ONE, GL_ONE);
      break;
    case 3:
      glEnable(GL_BLEND);
      glBlendFunc(GL_ZERO, GL_SRC_COLOR);
      break;
    case 4:
      glEnable(GL_BLEND);
      glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
      break;
    case 5: glEnable(GL_ALPHA_TEST); break;
    default: break;
  }
}

void BeginPrimitive() {
  ApplyBlendMode();
  const TVec4& c = *drawcolor;
  glColor4f(c.x, c.y, c.z, c.w);
}

void EndPrimitive() {
  glColor4f(1, 1, 1, 1);
  glDisable(GL_BLEND);
}

void CreateDrawingState() {
  drawcolor = New<TVec4>(Vec4f{1, 1, 1, 1});
  texcoordextent = New<TVec2>(Vec2f{1, 1});
}

int SetBlend(int mode) {
  blendmode = mode;
  return 0;
}

int SetColor(TVec4* colour) { return SetColorf(colour->x, colour->y, colour->z, colour->w); }

int SetColorf(float red, float green, float blue, float alpha) {
  drawcolor->Set({red, green, blue, alpha});
  return 0;
}

int SetViewport(TVec4* rectangle) {
  if (!rectangle) {
    drawviewport = nullptr;
    if (GraphicsOpen()) glDisable(GL_SCISSOR_TEST);
    return 0;
  }
  drawviewport = New<TVec4>(rectangle->Value());
  if (!GraphicsOpen()) return 0;
  const TVec4& r = *drawviewport;
  glEnable(GL_SCISSOR_TEST);
  // A negative size would leave the previous box in place.
  glScissor(ScissorInt(r.x), ScissorInt(float(GraphicsHeight()) - r.w - r.y), std::max(0, ScissorInt(r.z)),
            std::max(0, ScissorInt(r.w)));
  return 0;
}

Ref<TVec4> GetViewport() {
  if (drawviewport) return New<TVec4>(drawviewport->Value());
  return New<TVec4>(Vec4f{0, 0, float(GraphicsWidth()), float(GraphicsHeight())});
}

int DrawRect(int x, int y, int width, int height) {
  if (width == 1 && height == 1) return Plot(x, y);
  if (width == 1) return DrawLine64(x, y, x, int64_t(y) + height - 1);
  if (height == 1) return DrawLine64(x, y, int64_t(x) + width - 1, y);
  if (!GraphicsOpen()) return 0;
  ApplyBlendMode();
  // The sign of the area, without multiplying.
  glFrontFace((width < 0) != (height < 0) && width != 0 && height != 0 ? GL_CW : GL_CCW);
  glDisable(GL_CULL_FACE);
  const TVec4& c = *drawcolor;
  glColor4f(c.x, c.y, c.z, c.w);
  const int bufferWidth = currentbuffer ? CurrentLimit(currentbuffer->Width()) : kLargestBuffer;
  const int bufferHeight = currentbuffer ? CurrentLimit(currentbuffer->Height()) : kLargestBuffer;
  const RectEdges h = ClampedEdges(x, width, texcoordextent->x, bufferWidth);
  const RectEdges v = ClampedEdges(y, height, texcoordextent->y, bufferHeight);
  glBegin(GL_QUADS);
  glTexCoord2d(h.firstTex, v.firstTex);
  glVertex2d(h.first, v.first);
  glTexCoord2d(h.firstTex, v.secondTex);
  glVertex2d(h.first, v.second);
  glTexCoord2d(h.secondTex, v.secondTex);
  glVertex2d(h.second, v.second);
  glTexCoord2d(h.secondTex, v.firstTex);
  glVertex2d(h.second, v.first);
  glEnd();
  EndPrimitive();
  glDisable(GL_ALPHA_TEST);
  glFrontFace(GL_CCW);
  glEnable(GL_CULL_FACE);
  return 0;
}

int Plot(int x, int y) {
  if (!GraphicsOpen()) return 0;
  BeginPrimitive();
  glBegin(GL_POINTS);
  glVertex2f(float(x) + 0.5f, float(y) + 0.5f);
  glEnd();
  EndPrimitive();
  return 0;
}

int DrawLine(int x1, int y1, int x2, int y2) {
  if (x1 == x2 && y1 == y2) return Plot(x1, y1);
  return DrawLine64(x1, y1, x2, y2);
}

int SetMultisample(int enable) {
  if (!GraphicsOpen()) return 0;
  if (enable)
    glEnable(GL_MULTISAMPLE);
  else
    glDisable(GL_MULTISAMPLE);
  return 0;
}

int DrawImage(TTexture* texture, int x, int y, int width, int height) {
  if (!texture || !texture->IsValid() || !GraphicsOpen()) return 0;
  if (width == -1) width = texture->Width(0);
  if (height == -1) height = texture->Height(0);
  const GLenum target = GLenum(texture->Target());
  if (target == GL_TEXTURE_RECTANGLE_ARB) texcoordextent->Set({float(texture->Width(0)), float(texture->Height(0))});
  glEnable(target);
  texture->Bind(0);
  DrawRect(x, y, width, height);
  glDisable(target);
  texcoordextent->Set({1, 1});
  return 0;
}

}  // namespace gh
