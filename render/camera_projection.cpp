// TCamera's projection: the frustum (corners, planes, edges, solid), the projection and
// view loaded into GL, the mapping between world and screen points, the viewport, zoom
// and ranges, clearing and the user clip planes.
#include <GL/glew.h>

#include <cmath>

#include "foundation/engine_globals.h"
#include "foundation/log.h"
#include "platform/gl_caps.h"
#include "render/buffer.h"
#include "render/camera.h"

namespace gh {

namespace {

// Point i of an eight-corner table as a vector.
Vec3f Row(const float (&points)[8][3], int i) { return {points[i][0], points[i][1], points[i][2]}; }

}  // namespace

// Perspective matrix from the near-plane bounds, in glFrustum's terms. Example: l = -1, r = 1, b =
// -1, t = 1, n = 1, f = 3 gives ix = jy = 1, kz = -(3 + 1) / 2 = -2 and tz = -2 * 3 * 1 / 2 = -3.
Mat4f GLFrustumMatrix(float l, float r, float b, float t, float n, float f) {
  Mat4f m;
  m.ix = 2 * n / (r - l);
  m.jy = 2 * n / (t - b);
  m.kx = (r + l) / (r - l);
  m.ky = (t + b) / (t - b);
  m.kz = -(f + n) / (f - n);
  m.kw = -1;
  m.tz = -2 * f * n / (f - n);
  return m;
}

// Orthographic matrix in glOrtho's terms. Example: l = 0, r = 4, b = 0, t = 2, n = 0, f = 1 gives
// ix 0.5, jy 1, kz -2, and tx = ty = tz = -1.
Mat4f GLOrthoMatrix(float l, float r, float b, float t, float n, float f) {
  Mat4f m;
  m.ix = 2 / (r - l);
  m.jy = 2 / (t - b);
  m.kz = -2 / (f - n);
  m.tx = -(r + l) / (r - l);
  m.ty = -(t + b) / (t - b);
  m.tz = -(f + n) / (f - n);
  m.tw = 1;
  return m;
}

// The fields are near, far, theta (the half-angle tangent, 1 / zoom), aspect and zoom, read as
// s.n, s.f, s.t, s.a and s.zoom.
TCamera::Shape TCamera::CurrentShape() const { return {nearRange, farRange, theta, aspect, zoom}; }

// ---- Settings -----------------------------------------------------------------------------

int TCamera::SetViewport(int x, int y, int width, int height) {
  // A width or height of 0 or less is logged and ignored, leaving the previous viewport in place.
  if (width <= 0 || height <= 0) {
    AppLog("SetViewport: a camera viewport needs a width and height above 0.", kLogWarning);
    return 0;
  }
  viewport.assign({x, y, width, height});
  // Once set, the viewport no longer follows the current buffer in UpdateViewport.
  viewportSpecified = 1;
  return 0;
}

int TCamera::UpdateViewport() {
  // Without a viewport of its own, the camera takes the current buffer's offset and full size.
  if (viewportSpecified == 0) {
    int width = 0, height = 0;
    CurrentBufferSize(width, height);
    TBuffer* b = currentbuffer.get();
    viewport.assign({b ? b->OffsetX() : 0, b ? b->OffsetY() : 0, width, height});
  }
  // A viewport without height (written by a script) keeps the last aspect.
  if (Viewport(3) > 0) aspect = float(Viewport(2)) / float(Viewport(3));
  return 0;
}

int TCamera::SetZoom(float z) {
  // Zero and non-finite zooms are refused, which keeps theta finite. Example: zoom 2 gives theta
  // 0.5, halving the visible half-width at every depth.
  if (z == 0 || !std::isfinite(z)) {
    AppLog("SetZoom: a camera zoom must be a finite number other than 0.", kLogWarning);
    return 0;
  }
  zoom = z;
  theta = 1.0f / z;  // tan(45 degrees) / zoom
  return 0;
}

int TCamera::SetViewRange(float n, float f) {
  // Near 0.1 with far 1000 passes. A near of 0, a near equal to far, or an infinite far is logged
  // and ignored; a NaN near fails both comparisons and is refused too.
  if (!(n > 0 && n < f) || !std::isfinite(f)) {
    AppLog("SetViewRange: camera ranges need 0 < near < far.", kLogWarning);
    return 0;
  }
  nearRange = n;
  farRange = f;
  return 0;
}

int TCamera::SetClipPlane(int index, TPlane* p) {
  // Indices outside the slots are ignored. The vector grows to all slots on first use, with Null
  // in every unset slot.
  if (index < 0 || index >= kClipPlaneSlots) return 0;
  if (clipPlane.size() < size_t(kClipPlaneSlots)) clipPlane.resize(size_t(kClipPlaneSlots));
  // A Null plane empties the slot, and EnableClipPlanes then skips it.
  clipPlane[size_t(index)] = p;
  return 0;
}

// ---- The frustum --------------------------------------------------------------------------

int TCamera::UpdateFrustum() {
  const Shape s = CurrentShape();
  const Mat4f m = Matrix();
  // Perspective mode: half-widths are depth times theta, and half-heights are that divided by the
  // aspect. Example: near 1, theta 1 and aspect 2 put the near corners at x ±1 and y ±0.5.
  if (projMode == 1) {
    const float nx = s.n * s.t, ny = s.n * s.t / s.a, fx = s.f * s.t, fy = s.f * s.t / s.a;
    const float local[8][3] = {{-nx, ny, s.n}, {nx, ny, s.n}, {nx, -ny, s.n}, {-nx, -ny, s.n},
                               {-fx, fy, s.f}, {fx, fy, s.f}, {fx, -fy, s.f}, {-fx, -fy, s.f}};
    for (int i = 0; i < 8; ++i) {
      // Only the perspective mode keeps the local corner positions.
      for (int k = 0; k < 3; ++k) localfrustumpoints[i][k] = local[i][k];
      const Vec3f w = m.TimesPoint(Vec3f{local[i][0], local[i][1], local[i][2]});
      frustumpoints[i][0] = w.x, frustumpoints[i][1] = w.y, frustumpoints[i][2] = w.z;
    }
  } else if (projMode == 2) {
    // Orthographic mode: a light uses zoom itself as the width and height, while a camera divides
    // the buffer size by zoom. Example: an 800 by 600 buffer at zoom 2 spans 400 by 300 units.
    float w = s.zoom, h = s.zoom;
    if (islight == 0) {
      int bw = 0, bh = 0;
      CurrentBufferSize(bw, bh);
      w = float(bw) / s.zoom;
      h = float(bh) / s.zoom;
    }
    const float local[8][3] = {{-w / 2, h / 2, s.n},  {w / 2, h / 2, s.n},  {w / 2, -h / 2, s.n},
                               {-w / 2, -h / 2, s.n}, {-w / 2, h / 2, s.f}, {w / 2, h / 2, s.f},
                               {w / 2, -h / 2, s.f},  {-w / 2, -h / 2, s.f}};
    for (int i = 0; i < 8; ++i) {
      const Vec3f p = m.TimesPoint(Vec3f{local[i][0], local[i][1], local[i][2]});
      frustumpoints[i][0] = p.x, frustumpoints[i][1] = p.y, frustumpoints[i][2] = p.z;
    }
  }

  // Corners 0 to 3 are near and 4 to 7 are far, each set ordered top-left, top-right,
  // bottom-right, bottom-left.
  Vec3f W[8];
  for (int i = 0; i < 8; ++i) W[i] = Row(frustumpoints, i);
  const Vec3f E = WorldPosition();
  Planef planes[6];
  // The planes are near, far, top, bottom, right and left, the order the edge table names.
  planes[0] = Planef::FromTriangle(W[0], W[2], W[1]);
  planes[1] = Planef::FromTriangle(W[7], W[5], W[6]);
  // Orthographic side planes use corners only; in any other mode the side planes pass through the
  // eye position E.
  if (projMode == 2) {
    planes[2] = Planef::FromTriangle(W[0], W[5], W[4]);
    planes[3] = Planef::FromTriangle(W[2], W[7], W[6]);
    planes[4] = Planef::FromTriangle(W[1], W[6], W[5]);
    planes[5] = Planef::FromTriangle(W[3], W[4], W[7]);
  } else {
    planes[2] = Planef::FromTriangle(E, W[5], W[4]);
    planes[3] = Planef::FromTriangle(E, W[7], W[6]);
    planes[4] = Planef::FromTriangle(E, W[6], W[5]);
    planes[5] = Planef::FromTriangle(E, W[4], W[7]);
  }
  // An odd number of mirrored axes reverses the corner winding, so every plane is negated.
  if (flippedaxes == 1 || flippedaxes == 3)
    for (Planef& p : planes) p = {-p.nx, -p.ny, -p.nz, -p.d};
  // The plane objects are made once and updated in place on later calls.
  if (plane.size() < 6) plane.resize(6);
  for (int i = 0; i < 6; ++i) {
    if (!plane[size_t(i)]) plane[size_t(i)] = New<TPlane>();
    plane[size_t(i)]->Set(planes[i]);
  }

  // Only perspective builds edges. Each of the 12 edges joins two corners and names the two planes
  // that meet along it.
  if (projMode == 1) {
    enum { kNear, kFar, kTop, kBottom, kRight, kLeft };
    static const int kEdges[12][4] = {{1, 5, kRight, kTop},    {4, 0, kLeft, kTop},   {7, 3, kBottom, kLeft},
                                      {2, 6, kRight, kBottom}, {4, 5, kTop, kFar},    {6, 7, kBottom, kFar},
                                      {5, 6, kRight, kFar},    {4, 7, kLeft, kFar},   {0, 1, kTop, kNear},
                                      {2, 3, kBottom, kNear},  {2, 1, kRight, kNear}, {0, 3, kLeft, kNear}};
    if (edge.size() < 12) edge.resize(12);
    for (int e = 0; e < 12; ++e) {
      Ref<TEdge>& ed = edge[size_t(e)];
      if (!ed) ed = New<TEdge>();
      if (ed->point.size() < 2) ed->point.resize(2);
      if (ed->plane.size() < 2) ed->plane.resize(2);
      for (int k = 0; k < 2; ++k) {
        const Vec3f p = W[kEdges[e][k]];
        if (ed->point[size_t(k)]) {
          ed->point[size_t(k)]->Set(p);
        } else {
          ed->point[size_t(k)] = Vec3From(p);
        }
        if (ed->plane[size_t(k)]) {
          ed->plane[size_t(k)]->Set(planes[kEdges[e][2 + k]]);
        } else {
          ed->plane[size_t(k)] = New<TPlane>(planes[kEdges[e][2 + k]]);
        }
      }
    }
  }

  // The solid keeps the unit box's faces; its planes point outwards whatever the
  // handedness of the camera's matrix.
  for (int i = 0; i < 8; ++i) frustumValue_.SetVertex(i, W[i].x, W[i].y, W[i].z, false);
  frustumValue_.UpdateFaces();
  // The solid is rebuilt as a unit box only when it is missing or does not have 8 vertices and 6
  // faces; its vertices are then moved onto the corners.
  if (!frustum || frustum->vertex.size() != 8 || frustum->face.size() != 6) frustum = CreateSolidBox(1, 1, 1);
  for (int i = 0; i < 8; ++i) frustum->SetVertex(i, W[i].x, W[i].y, W[i].z, 0);
  frustum->UpdateFaces();
  // Runs after the frustum corners and solid are in place.
  UpdateAABB();
  return 0;
}

// ---- Projection and view --------------------------------------------------------------------

Mat4f TCamera::ProjectionMatrix(float vw, float vh) const {
  const Shape s = CurrentShape();
  if (projMode == 1) {
    // Near-plane half sizes from theta and aspect, matching UpdateFrustum's corners.
    const float x = s.n * s.t, y = s.n / s.a * s.t;
    return GLFrustumMatrix(-x, x, -y, y, s.n, s.f);
  }
  if (projMode == 2)
    return GLOrthoMatrix(-vw / (2 * s.zoom), vw / (2 * s.zoom), -vh / (2 * s.zoom), vh / (2 * s.zoom), s.n, s.f);
  // Any other mode loads the identity.
  return Mat4f::Identity();
}

// The inverse camera matrix with z negated, so the camera's forward +z becomes GL's -z.
Mat4f TCamera::ViewMatrix() const { return Mat4f::FromScale(Vec3f{1, 1, -1}).Times(Matrix().Inverse()); }

void TCamera::LoadProjectionAndView(float vw, float vh) {
  const Mat4f projection = ProjectionMatrix(vw, vh);
  const Mat4f view = ViewMatrix();
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(projection.data());
  glMatrixMode(GL_MODELVIEW);
  // Pushes before loading; DrawEnd holds the matching pop.
  glPushMatrix();
  glLoadMatrixf(view.data());
  projectionmatrix->Set(projection);
  modelviewmatrix->Set(view);
}

int TCamera::DoMatrix() {
  int bw = 0, bh = 0;
  CurrentBufferSize(bw, bh);
  // GL counts y from the bottom. In a 600-high buffer, a viewport at y 0 with height 100 starts at
  // GL y 500.
  glViewport(Viewport(0), bh - Viewport(1) - Viewport(3), Viewport(2), Viewport(3));
  LoadProjectionAndView(float(Viewport(2)), float(Viewport(3)));
  return 0;
}

// ---- World and screen ------------------------------------------------------------------------

Vec3f TCamera::FromWorld(const Vec3f& point) {
  // The aspect follows the viewport in force, also one set before the first render.
  UpdateViewport();
  const Shape s = CurrentShape();
  // The point moves into camera space before it is projected.
  Vec3f q = Matrix().Inverse().TimesPoint(point);
  const float x0 = float(Viewport(0)), y0 = float(Viewport(1)), vw = float(Viewport(2)), vh = float(Viewport(3));
  if (projMode == 1) {
    // Perspective divides by depth. With theta 1 and an 800-wide viewport, the camera-space point
    // (1, 0, 2) lands at x = 400 + 400 * 0.5 = 600.
    q.x = vw / 2 + (vw / 2) * (q.x / q.z) / s.t;
    // Screen y grows downwards, hence the minus; the aspect scales y to the vertical extent.
    q.y = vh / 2 - (vh / 2) * (q.y / q.z) * s.a / s.t;
  } else if (projMode == 2) {
    q.x = q.x * s.zoom + vw / 2;
    q.y = -q.y * s.zoom + vh / 2;
  }
  q.x += x0;
  q.y += y0;
  return q;
}

Vec3f TCamera::ToWorld(const Vec3f& point) {
  UpdateViewport();
  const Shape s = CurrentShape();
  const float x0 = float(Viewport(0)), y0 = float(Viewport(1)), vw = float(Viewport(2)), vh = float(Viewport(3));
  Vec3f v = point;
  v.x -= x0;
  v.y -= y0;
  // Maps the screen position to the -1..1 range across the viewport, with y further divided by the
  // aspect.
  v.x = (v.x - vw / 2) / vw * 2;
  v.y = (v.y - vh / 2) / vh * 2 / s.a;
  if (projMode == 1) {
    // z is kept as the depth at which the point is placed.
    v.x = v.x * v.z * s.t;
    v.y = v.y * v.z * s.t;
  } else if (projMode == 2) {
    v.x = v.x * (vw / 2) / s.zoom;
    v.y = v.y * (vh / 2) * s.a / s.zoom;
  }
  // Screen y, which points down, becomes camera y, which points up, before the point returns to
  // world space.
  v.y = -v.y;
  return Matrix().TimesPoint(v);
}

Ref<TVec3> TCamera::FromWorld(TVec3* point) {
  if (!point) ScriptInputError("FromWorld: the point is Null");
  return Vec3From(FromWorld(point->Value()));
}

Ref<TVec3> TCamera::ToWorld(TVec3* point) {
  if (!point) ScriptInputError("ToWorld: the point is Null");
  return Vec3From(ToWorld(point->Value()));
}

// ---- Clearing and clip planes -------------------------------------------------------------

int TCamera::ClearBuffer() {
  // clsmode bit 2 clears colour and bit 1 clears depth; 0 clears nothing. A camera without a clear
  // colour uses opaque black.
  if (clsmode == 0) return 0;
  const Vec4f c = clscolor ? clscolor->Value() : Vec4f{0, 0, 0, 1};
  glClearColor(c.x, c.y, c.z, c.w);
  GLbitfield bits = 0;
  if (clsmode & 2) bits |= GL_COLOR_BUFFER_BIT;
  if (clsmode & 1) bits |= GL_DEPTH_BUFFER_BIT;
  if (bits) glClear(bits);
  return 0;
}

int TCamera::EnableClipPlanes() {
  // The GL limit is read on each call.
  const int limit = GLMaxClipPlanes();
  for (size_t i = 0; i < clipPlane.size() && i < size_t(kClipPlaneSlots); ++i) {
    const TPlane* p = clipPlane[i].get();
    // GL has fewer planes than the camera's slots (8 on the software driver); the
    // entity cull test still honours every stored plane.
    if (!p || int(i) >= limit) continue;
    glEnable(GLenum(GL_CLIP_PLANE0 + i));
    const GLdouble equation[4] = {p->nx, p->ny, p->nz, p->d};
    glClipPlane(GLenum(GL_CLIP_PLANE0 + i), equation);
  }
  return 0;
}

int TCamera::DisableClipPlanes() {
  const int limit = GLMaxClipPlanes();
  for (size_t i = 0; i < clipPlane.size() && i < size_t(kClipPlaneSlots); ++i) {
    if (!clipPlane[i]) continue;
    // Slots at or past the limit were never enabled, so the loop stops at the first stored plane
    // that reaches it.
    if (int(i) >= limit) break;
    glDisable(GLenum(GL_CLIP_PLANE0 + i));
  }
  return 0;
}

}  // namespace gh
