// TSurface consistency check, the side of a plane, and cutting by a plane.
#include <cmath>

#include "assets/surface.h"
#include "math/line.h"

namespace gh {

namespace {

int Sign(float d) { return d > 0 ? 1 : (d < 0 ? -1 : 0); }

// Adds the listed points as position-only vertices and the listed triangles over them.
void Send(TSurface* target, std::initializer_list<Vec3f> points, std::initializer_list<int> triangles) {
  if (!target) return;
  const int base = target->CountVertices();
  for (const Vec3f& p : points) target->AddVertex(&p.x, nullptr, nullptr, nullptr);
  const int* t = triangles.begin();
  for (size_t k = 0; k + 2 < triangles.size(); k += 3)
    target->AddTriangle(base + t[k], base + t[k + 1], base + t[k + 2]);
}

}  // namespace

int TSurface::Check() {
  const int64_t n = CountVertices();
  const int triangles = CountTriangles();
  for (int64_t k = 0; k < int64_t(triangles) * 3; ++k)
    if (Index(k) >= uint64_t(n)) return 0;
  const std::pair<TVertexArray*, int> sizes[] = {
      {normalarray.get(), 12},  {texcoordarray[0].get(), 8}, {texcoordarray[1].get(), 8}, {colorarray.get(), 4},
      {tangentarray.get(), 12}, {binormalarray.get(), 12},   {boneindicearray.get(), 4},  {boneweightarray.get(), 4}};
  for (const auto& [array, bytes] : sizes)
    if (array && array->data->Size() != n * bytes) return 0;
  return 1;
}

int TSurface::IntersectsPlane(TPlane* plane) { return plane ? IntersectsPlane(plane->Value()) : 0; }

int TSurface::IntersectsPlane(const Planef& plane) {
  const int n = CountVertices();
  if (n == 0) return 0;
  int side = 0;
  for (int i = 0; i < n; ++i) {
    const float d = plane.Distance(Position(i));
    const int s = d > 0 ? 1 : (d < 0 ? -1 : 0);
    if (s == 0) return 0;  // on the plane (or not a number)
    if (side != 0 && s != side) return 0;
    side = s;
  }
  return side;
}

int TSurface::Slice(TPlane* plane, TSurface* front, TSurface* back, int mode) {
  if (!plane || !Sound()) return 0;
  const Planef p = plane->Value();
  int crossed = 0;
  const int triangles = CountTriangles();
  for (int t = 0; t < triangles; ++t) {
    // Read before the call: front or back may be this surface, growing as it is cut.
    const Vec3f a = Position(static_cast<int>(Index(int64_t(t) * 3)));
    const Vec3f b = Position(static_cast<int>(Index(int64_t(t) * 3 + 1)));
    const Vec3f c = Position(static_cast<int>(Index(int64_t(t) * 3 + 2)));
    if (SliceTriangle(front, back, a, b, c, p, mode)) crossed = 1;
  }
  return crossed;
}

int TSurface::SliceTriangle(TSurface* front, TSurface* back, TVec3* p0, TVec3* p1, TVec3* p2, TPlane* plane,
                            int mode) {
  if (!p0 || !p1 || !p2 || !plane) return 0;
  return SliceTriangle(front, back, p0->Value(), p1->Value(), p2->Value(), plane->Value(), mode);
}

int TSurface::SliceTriangle(TSurface* front, TSurface* back, const Vec3f& p0, const Vec3f& p1, const Vec3f& p2,
                            const Planef& plane, int mode) {
  const float d[3] = {plane.Distance(p0), plane.Distance(p1), plane.Distance(p2)};
  int s[3];
  for (int k = 0; k < 3; ++k) s[k] = std::fabs(d[k]) < 0.001f ? 0 : Sign(d[k]);

  // Corners within the tolerance take the side of the others, in this order.
  if (s[0] == 0 && s[1] == 0) s[0] = s[1] = s[2];
  if (s[0] == 0 && s[2] == 0) s[0] = s[2] = s[1];
  if (s[1] == 0 && s[2] == 0) s[1] = s[2] = s[0];
  if (s[0] == s[1] && s[2] == 0 && s[0] != 0) s[2] = s[0];
  if (s[0] == s[2] && s[1] == 0 && s[0] != 0) s[1] = s[0];
  if (s[1] == s[2] && s[0] == 0 && s[1] != 0) s[0] = s[1];
  for (int k = 0; k < 3; ++k)
    if (s[k] == 0) s[k] = Sign(d[k]);

  if (s[0] == s[1] && s[1] == s[2]) {
    Send(s[0] == 1 ? front : back, {p0, p1, p2}, {0, 1, 2});
    return 0;
  }
  // A corner exactly on the plane between two corners on opposite sides goes with the
  // front one, so the split below always has a pair.
  for (int& side : s)
    if (side == 0) side = 1;
  if (mode == 1 || mode == -1) {
    Send(mode == 1 ? front : back, {p0, p1, p2}, {0, 1, 2});
    return 1;
  }
  auto cut = [&](const Vec3f& a, const Vec3f& b) { return plane.IntersectLine(Linef::FromEndPoints(a, b)); };
  auto sides = [&](int pairSign, TSurface*& pair, TSurface*& lone) {
    pair = pairSign > 0 ? front : back;
    lone = pairSign > 0 ? back : front;
  };
  TSurface *pair = nullptr, *lone = nullptr;
  if (s[0] == s[1]) {
    const Vec3f x02 = cut(p0, p2), x12 = cut(p1, p2);
    sides(s[0], pair, lone);
    Send(pair, {p0, p1, x02, x12}, {2, 0, 1, 2, 1, 3});
    Send(lone, {p2, x02, x12}, {0, 1, 2});
  } else if (s[0] == s[2]) {
    const Vec3f x01 = cut(p0, p1), x12 = cut(p1, p2);
    sides(s[0], pair, lone);
    Send(pair, {p0, p2, x01, x12}, {0, 2, 1, 2, 3, 1});
    Send(lone, {p1, x01, x12}, {0, 2, 1});
  } else {
    const Vec3f x02 = cut(p0, p2), x10 = cut(p1, p0);
    sides(s[1], pair, lone);
    Send(pair, {p1, p2, x02, x10}, {0, 1, 2, 0, 2, 3});
    Send(lone, {p0, x02, x10}, {0, 2, 1});
  }
  return 1;
}

}  // namespace gh
