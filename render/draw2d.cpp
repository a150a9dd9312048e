#include "render/draw2d.h"

#include "foundation/engine_globals.h"
#include "math/tvec.h"

namespace gh {

Ref<TVec4> drawcolor;
Ref<TVec2> texcoordextent;

void CreateDrawingState() {
  drawcolor = New<TVec4>(Vec4f{1, 1, 1, 1});
  texcoordextent = New<TVec2>(Vec2f{1, 1});
}

int SetColor(TVec4* colour) { return SetColorf(colour->x, colour->y, colour->z, colour->w); }

int SetColorf(float red, float green, float blue, float alpha) {
  drawcolor->Set({red, green, blue, alpha});
  return 0;
}

}  // namespace gh
