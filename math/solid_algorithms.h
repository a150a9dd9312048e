#pragma once
// The convex-solid algorithms, written once for both solid forms: the script-visible
// TSolid (vertices, faces and edges as objects) and the value ConvexSolid. A solid form
// passes a view with:
//   int VertexCount(); Vec3f Vertex(int);          (Vertex raises on a bad index)
//   int FaceCount();   Planef FacePlane(int);       bool FaceHasVertex(int face, int v);
//   int EdgeCount();   void EdgeEnds(int, int& a, int& b);
//   AABBf Bounds();
// Faces are oriented outwards: a point is inside when it is on no face's positive side.
#include <vector>

#include "math/box.h"
#include "math/plane.h"
#include "math/vector.h"
#include "platform/engine_error.h"

namespace gh::solid {

// Farther than this on a face's positive side, a vertex shows that the face points in.
inline constexpr float kOrientTolerance = 0.001f;

template <class S>
bool IntersectsPoint(const S& s, const Vec3f& p, float radius) {
  for (int i = 0, n = s.FaceCount(); i < n; ++i)
    if (!(s.FacePlane(i).Distance(p) <= radius)) return false;
  return true;
}

// The eight corners of a box, in the order the containment test visits them.
inline void BoxCorners(const AABBf& b, Vec3f (&c)[8]) {
  c[0] = {b.x0, b.y0, b.z0}, c[1] = {b.x1, b.y0, b.z0}, c[2] = {b.x1, b.y0, b.z1}, c[3] = {b.x0, b.y0, b.z1};
  c[4] = {b.x0, b.y1, b.z0}, c[5] = {b.x1, b.y1, b.z0}, c[6] = {b.x1, b.y1, b.z1}, c[7] = {b.x0, b.y1, b.z1};
}

template <class S>
bool ContainsAABB(const S& s, const AABBf& box) {
  Vec3f c[8];
  BoxCorners(box, c);
  for (const Vec3f& p : c)
    if (!IntersectsPoint(s, p, 0)) return false;
  return true;
}

// The closed segment p0–p1 against the solid.
template <class S>
bool IntersectsRay(const S& s, const Vec3f& p0, const Vec3f& p1) {
  if (!s.Bounds().IntersectsRay(p0, p1)) return false;
  if (IntersectsPoint(s, p0, 0) || IntersectsPoint(s, p1, 0)) return true;
  const int n = s.FaceCount();
  for (int i = 0; i < n; ++i) {
    Vec3f hit;
    if (!s.FacePlane(i).IntersectsSegment(p0, p1, hit)) continue;
    bool inside = true;
    for (int j = 0; j < n && inside; ++j)
      if (j != i && !(s.FacePlane(j).Distance(hit) <= 0)) inside = false;
    if (inside) return true;
  }
  return false;
}

// Whether some edge of `a`, as a segment, meets `b` (a solid or a box).
template <class A, class Test>
bool AnyEdge(const A& a, Test meets) {
  for (int i = 0, n = a.EdgeCount(); i < n; ++i) {
    int e0, e1;
    a.EdgeEnds(i, e0, e1);
    if (meets(a.Vertex(e0), a.Vertex(e1))) return true;
  }
  return false;
}

template <class A, class B>
bool IntersectsSolid(const A& a, const B& b) {
  if (!a.Bounds().IntersectsAABB(b.Bounds(), 0)) return false;
  for (int i = 0, n = a.VertexCount(); i < n; ++i)
    if (IntersectsPoint(b, a.Vertex(i), 0)) return true;
  for (int i = 0, n = b.VertexCount(); i < n; ++i)
    if (IntersectsPoint(a, b.Vertex(i), 0)) return true;
  if (AnyEdge(a, [&b](const Vec3f& p, const Vec3f& q) { return IntersectsRay(b, p, q); })) return true;
  return AnyEdge(b, [&a](const Vec3f& p, const Vec3f& q) { return IntersectsRay(a, p, q); });
}

// The box's derived centre must be current.
template <class S>
bool IntersectsAABB(const S& s, const AABBf& box) {
  if (!s.Bounds().IntersectsAABB(box, 0)) return false;
  if (IntersectsPoint(s, box.Center(), 0)) return true;
  Vec3f c[8];
  BoxCorners(box, c);
  for (const Vec3f& p : c)
    if (IntersectsPoint(s, p, 0)) return true;
  for (int i = 0, n = s.VertexCount(); i < n; ++i)
    if (box.IntersectsPoint(s.Vertex(i), 0)) return true;
  // The twelve box edges: the y0 face's four, the y1 face's four, then the verticals.
  const float x0 = box.x0, x1 = box.x1, y0 = box.y0, y1 = box.y1, z0 = box.z0, z1 = box.z1;
  for (float y : {y0, y1}) {
    if (IntersectsRay(s, {x0, y, z0}, {x1, y, z0}) || IntersectsRay(s, {x1, y, z0}, {x1, y, z1}) ||
        IntersectsRay(s, {x1, y, z1}, {x0, y, z1}) || IntersectsRay(s, {x0, y, z1}, {x0, y, z0}))
      return true;
  }
  if (IntersectsRay(s, {x0, y0, z0}, {x0, y1, z0}) || IntersectsRay(s, {x1, y0, z0}, {x1, y1, z0}) ||
      IntersectsRay(s, {x0, y0, z1}, {x0, y1, z1}) || IntersectsRay(s, {x1, y0, z1}, {x1, y1, z1}))
    return true;
  return AnyEdge(s, [&box](const Vec3f& p, const Vec3f& q) { return box.IntersectsRay(p, q); });
}

// Raises "Bad solid" when the centre of the solid's box is outside a face.
template <class S>
void Check(const S& s) {
  Vec3f c = s.Bounds().Center();
  for (int i = 0, n = s.FaceCount(); i < n; ++i)
    if (s.FacePlane(i).Distance(c) > 0) ScriptInputError("Bad solid");
}

// Bounds of the vertices (the zero box when there are none), updated.
template <class S>
AABBf VertexBounds(const S& s) {
  AABBf b;
  const int n = s.VertexCount();
  if (n > 0) {
    b.SetCorners(s.Vertex(0));
    for (int i = 1; i < n; ++i) b.Extend(s.Vertex(i));
  }
  b.Update();
  return b;
}

// The plane through the face's first three vertices (normal (C − B) × (A − B)), and
// whether it must be inverted: the first other vertex found farther than the tolerance
// on its positive side shows that it points into the solid. Fewer than three indices
// leave the plane as it is (returns false).
template <class S>
bool OrientedFacePlane(const S& s, const std::vector<int>& indices, Planef& plane, bool& invert) {
  if (indices.size() < 3) return false;
  plane = Planef::FromTriangle(s.Vertex(indices[0]), s.Vertex(indices[1]), s.Vertex(indices[2]));
  invert = false;
  for (int v = 0, n = s.VertexCount(); v < n; ++v) {
    bool onFace = false;
    for (int i : indices) onFace = onFace || i == v;
    if (onFace) continue;
    if (plane.Distance(s.Vertex(v)) > kOrientTolerance) {
      invert = true;
      break;
    }
  }
  return true;
}

template <class S>
int FindEdge(const S& s, int a, int b) {
  for (int i = 0, n = s.EdgeCount(); i < n; ++i) {
    int e0, e1;
    s.EdgeEnds(i, e0, e1);
    if ((e0 == a && e1 == b) || (e0 == b && e1 == a)) return i;
  }
  return -1;
}

// The edges a new face brings: each boundary pair (entry, the entry before it, closing
// the loop) not yet stored, with the last earlier face holding both ends (-1 for none).
// addEdge(a, b, face1) appends one.
template <class S, class AddEdge>
void AddFaceEdges(const S& s, const std::vector<int>& indices, int newFace, AddEdge addEdge) {
  const int n = static_cast<int>(indices.size());
  for (int i = 0; i < n; ++i) {
    int e = indices[i], f = indices[i == 0 ? n - 1 : i - 1];
    if (FindEdge(s, e, f) >= 0) continue;
    int face1 = -1;
    for (int j = 0; j < newFace; ++j)
      if (s.FaceHasVertex(j, e) && s.FaceHasVertex(j, f)) face1 = j;
    addEdge(e, f, face1);
  }
}

// The vertices and faces of the two primitives, built through the solid's own AddVertex
// and AddFace so that edges and orientation come out the same for both forms.
template <class S>
void BuildBox(S& s, float w, float h, float d) {
  float a = w / 2, b = h / 2, c = d / 2;
  s.AddVertex(-a, -b, -c), s.AddVertex(a, -b, -c), s.AddVertex(a, -b, c), s.AddVertex(-a, -b, c);
  s.AddVertex(-a, b, -c), s.AddVertex(a, b, -c), s.AddVertex(a, b, c), s.AddVertex(-a, b, c);
  for (std::vector<int> f :
       {std::vector<int>{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}})
    s.AddFace(std::move(f));
}

template <class S>
void BuildPyramid(S& s, float w, float h, float d) {
  s.AddVertex(0, h / 2, 0);
  s.AddVertex(-w / 2, -h / 2, -d / 2), s.AddVertex(w / 2, -h / 2, -d / 2);
  s.AddVertex(-w / 2, -h / 2, d / 2), s.AddVertex(w / 2, -h / 2, d / 2);
  for (std::vector<int> f : {std::vector<int>{0, 1, 2}, {0, 2, 4}, {0, 3, 4}, {0, 3, 1}, {1, 2, 4, 3}})
    s.AddFace(std::move(f));
}

}  // namespace gh::solid
