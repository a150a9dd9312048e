/*
 * Wireframe or surface debug drawing of one box. The pointer overload reports a Null box as a
 * script error and otherwise draws the box's value through the value overload, which returns 0
 * whatever the mode.
 */
#include "scene/draw_box.h"

#include <GL/gl.h>

#include "math/taabb.h"
#include "scene/render_boundary.h"

namespace gh {

int DrawAABB(const AABBf& b, int mode) {
  if (mode == 0) {
    // Mode 0 builds the twelve edges from two closed loops, the y0 face and then the y1 face.
    glBegin(GL_LINE_LOOP);
    glVertex3f(b.x0, b.y0, b.z0);
    glVertex3f(b.x1, b.y0, b.z0);
    glVertex3f(b.x1, b.y0, b.z1);
    glVertex3f(b.x0, b.y0, b.z1);
    glEnd();
    glBegin(GL_LINE_LOOP);
    glVertex3f(b.x0, b.y1, b.z0);
    glVertex3f(b.x1, b.y1, b.z0);
    glVertex3f(b.x1, b.y1, b.z1);
    glVertex3f(b.x0, b.y1, b.z1);
    glEnd();
    // Four vertical edges join the two loops; GL_LINES pairs the eight vertices in order.
    glBegin(GL_LINES);
    glVertex3f(b.x0, b.y0, b.z0);
    glVertex3f(b.x0, b.y1, b.z0);
    glVertex3f(b.x1, b.y0, b.z0);
    glVertex3f(b.x1, b.y1, b.z0);
    glVertex3f(b.x0, b.y0, b.z1);
    glVertex3f(b.x0, b.y1, b.z1);
    glVertex3f(b.x1, b.y0, b.z1);
    glVertex3f(b.x1, b.y1, b.z1);
    glEnd();
  } else if (mode == 1) {
    RenderBoundary::Get().DrawBoxSurface(b, false);
  }
  return 0;
}

int DrawAABB(TAABB* box, int mode) {
  // The check comes before box->Value() is read.
  if (!box) ScriptInputError("DrawAABB: the box is Null");
  return DrawAABB(box->Value(), mode);
}

}  // namespace gh
