#pragma once
// Immediate-mode 2D drawing over the current buffer, in pixels from its top-left
// corner with y down (the projection the current buffer sets up when it is made
// current). A small global state applies to every primitive: the blend mode, the
// colour (`drawcolor`, also the colour buffers are cleared to), the clipping rectangle
// and the font. The state is independent of worlds and buffers.
//
// Each primitive applies the blend mode, draws in the drawing colour, and afterwards
// leaves the colour white and blending off (DrawRect and DrawText also alpha testing).
// Blend modes: 1 alpha blending, 2 additive, 3 multiply, 4 double multiply, 5 alpha
// test only; any other mode draws as it is.
#include <string>

#include "platform/object.h"

namespace gh {

class TGLFont;
class TTexture;
class TVec4;

extern int blendmode;
extern Ref<TVec4> drawviewport;  // x, y, width, height; Null: no clipping
extern Ref<TGLFont> drawfont;    // Null until set or until the default font is needed

// Makes the colour (1, 1, 1, 1) and the extent (1, 1) (engine start-up).
void CreateDrawingState();

int SetBlend(int mode);
// Copies the four components into the drawing colour.
int SetColor(TVec4* colour);
int SetColorf(float red, float green, float blue, float alpha);
// Clips every later drawing to the rectangle (x, y, width, height), or nothing for
// Null. GL's scissor box counts from the bottom of the window, whatever buffer is
// current.
int SetViewport(TVec4* rectangle);
// The clipping rectangle, or (0, 0, window width, window height) without one.
Ref<TVec4> GetViewport();

// A filled rectangle; one pixel wide or high it is a line, 1 x 1 a point.
int DrawRect(int x, int y, int width, int height);
int Plot(int x, int y);
// Every pixel of the line once, both ends included.
int DrawLine(int x1, int y1, int x2, int y2);
// A textured rectangle; a width or height of -1 is the texture's own. A negative
// height draws the image upside down (render textures are stored bottom-up).
int DrawImage(TTexture* texture, int x, int y, int width, int height);

// Text in the current font (the default font "incbin::Arial9" when none is set) with
// its top-left corner at x, y.
int DrawText(const std::string& text, int x, int y);
// A font from path + ".dds" and path + ".ini"; Null when either cannot be read.
Ref<TGLFont> LoadFont(const std::string& path);
int SetFont(TGLFont* font);
TGLFont* GetFont();
int FontHeight();
int TextWidth(const std::string& text);

// Turns GL multisampling on (non-zero) or off. Scripts have no command for it.
int SetMultisample(int enable);

// For primitives: applies the blend mode and sets the drawing colour; afterwards the
// colour is white again and blending off.
void ApplyBlendMode();
void BeginPrimitive();
void EndPrimitive();

}  // namespace gh
