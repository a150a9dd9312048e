// TCamera's debug drawing: physics shapes, light guides, entity boxes and bones, as GL
// lines in world space under the camera's projection and view.
#include <GL/glew.h>

#include <cmath>

#include "assets/shader_commands.h"
#include "math/degrees.h"
#include "physics/body.h"
#include "physics/physics_library.h"
#include "render/camera.h"
#include "render/guide_shader.h"
#include "render/light.h"
#include "scene/draw_box.h"
#include "scene/world.h"

namespace gh {

namespace {

// The 17 points of a guide circle: 0 to 360 degrees in 16 steps, the last repeating the
// first.
template <class F>
void CirclePoints(F&& point) {
  for (int i = 0; i <= 16; ++i) {
    const double a = double(i) / 16.0 * 360.0;
    point(float(Cos(a)), float(Sin(a)));
  }
}

// A polygon's closed outline as separate edges, into the GL_LINES draw that DrawPhysics
// keeps open over all bodies.
void DrawPolygon(void*, int count, const float* vertices, int) {
  if (count < 2 || !vertices) return;
  for (int i = 0; i < count; ++i) {
    glVertex3fv(vertices + 3 * static_cast<size_t>(i));
    glVertex3fv(vertices + 3 * static_cast<size_t>((i + 1) % count));
  }
}

void Line(const Vec3f& a, const Vec3f& b) {
  glVertex3f(a.x, a.y, a.z);
  glVertex3f(b.x, b.y, b.z);
}

void DrawPointLightGuide(const Vec3f& p, float r) {
  glColor3f(1, 1, 0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glTranslatef(p.x, p.y, p.z);
  glBegin(GL_LINE_LOOP);
  CirclePoints([r](float c, float s) { glVertex3f(c * r, 0, s * r); });
  glEnd();
  glBegin(GL_LINE_LOOP);
  CirclePoints([r](float c, float s) { glVertex3f(c * r, s * r, 0); });
  glEnd();
  glBegin(GL_LINE_LOOP);
  CirclePoints([r](float c, float s) { glVertex3f(0, s * r, c * r); });
  glEnd();
  glPopMatrix();
  glBegin(GL_LINES);
  Line({p.x - r, p.y, p.z}, {p.x + r, p.y, p.z});
  Line({p.x, p.y - r, p.z}, {p.x, p.y + r, p.z});
  Line({p.x, p.y, p.z - r}, {p.x, p.y, p.z + r});
  glEnd();
  glColor3f(1, 1, 1);
}

void DrawSpotLightGuide(const Mat4f& m, float r, float outerConeAngle) {
  const float R = float(Tan(outerConeAngle)) * r;
  glColor3f(1, 1, 0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glMultMatrixf(m.data());
  glBegin(GL_LINE_LOOP);
  CirclePoints([R, r](float c, float s) { glVertex3f(c * R, s * R, r); });
  glEnd();
  glBegin(GL_LINES);
  CirclePoints([R, r](float c, float s) { Line({0, 0, 0}, {c * R, s * R, r}); });
  Line({0, 0, 0}, {0, 0, r});
  Line({-R, 0, r}, {R, 0, r});
  Line({0, -R, r}, {0, R, r});
  glEnd();
  glPopMatrix();
  glColor3f(1, 1, 1);
}

}  // namespace

int TCamera::DrawPhysics() {
  RequireWorld("DrawPhysics");
  SetShader(GuideShader());
  if (NewtonLoaded() && world->newtonWorld) {
    // The walk calls back into engine code: nothing may be collected under it.
    GCSuspend();
    // One draw for every outline: a model's mesh shape has hundreds of polygons, and a
    // draw each (again for every camera) is a driver round trip each.
    glBegin(GL_LINES);
    try {
      ForEachWorldBody(world->newtonWorld, [](TNewtonBody* body) {
        if (auto* entity = DownCast<TEntity>(GetBodyObject(body))) {
          if (entity->GetClass() == kClassTerrain || entity->Hidden()) return;
          if (auto* b = DownCast<TBody>(entity)) {
            if (b->Active()) {
              glColor3f(0, 1, 0);
            } else {
              glColor3f(1, 0, 0);
            }
          }
        }
        float matrix[16];
        NewtonBodyGetMatrix(body, matrix);
        if (const TNewtonCollision* collision = NewtonBodyGetCollision(body))
          NewtonCollisionForEachPolygonDo(collision, matrix, DrawPolygon, nullptr);
      });
    } catch (...) {
      glEnd();
      GCResume();
      throw;
    }
    glEnd();
    GCResume();
  }
  glColor3f(1, 1, 1);
  return 0;
}

int TCamera::DrawLightHelpers() {
  RequireWorld("DrawLightHelpers");
  SetShader(GuideShader());
  if (!world->lights) return 0;
  for (Object* o : *world->lights) {
    auto* light = DownCast<TLight>(o);
    if (!light) continue;
    const int cls = light->GetClass();
    if ((cls != kClassPointLight && cls != kClassSpotLight) || light->Hidden() || light->Culled_(this)) continue;
    if (!light->Usable()) continue;
    if (cls == kClassPointLight) {
      DrawPointLightGuide(light->WorldPosition(), light->range);
    } else {
      DrawSpotLightGuide(light->Matrix(), light->range, light->outerconeangle);
    }
  }
  return 0;
}

int TCamera::DrawAABBs() {
  RequireWorld("DrawAABBs");
  TShader* guide = GuideShader();
  for (Object* o : *world->entities) {
    auto* e = DownCast<TEntity>(o);
    if (!e) continue;
    SetShader(guide);
    glColor3f(0.5f, 0.5f, 1);
    if (e->Hidden() || e->GetClass() == kClassTerrain || e->Culled(this)) continue;
    if (e->parent) {
      DrawAABB(e->aabb->Value(), 0);
    } else {
      glColor3f(1, 0.75f, 0);
      DrawAABB(e->recursiveaabb->Value(), 0);
    }
  }
  glColor3f(1, 1, 1);
  return 0;
}

int TCamera::DrawBones() {
  RequireWorld("DrawBones");
  glColor3f(0, 0, 1);
  SetShader(nullptr);
  glBegin(GL_LINES);
  for (Object* o : *world->entities) {
    auto* e = DownCast<TEntity>(o);
    if (!e || e->GetClass() != kClassBone || !e->parent) continue;
    Line(e->parent->WorldPosition(), e->WorldPosition());
  }
  glEnd();
  // Surfaces without a material draw in the current colour.
  glColor3f(1, 1, 1);
  return 0;
}

}  // namespace gh
