/*
 * Keeps a convex solid as vertices, faces (vertex indices with a plane), edges and a bounding box,
 * with the geometry done by the solid:: helpers. Adding a face computes its oriented plane and
 * records its edges. Translate, Scale and Rotate move every vertex, then refresh the box and every
 * face plane, while SetVertex can leave the face planes stale. Index checks go through Vertex,
 * which raises a script error.
 */
#include "math/convex_solid.h"

#include <algorithm>

#include "math/matrix.h"
#include "math/solid_algorithms.h"
#include "platform/engine_error.h"

namespace gh {

bool SolidFace::ContainsVertex(int v) const { return std::find(indices.begin(), indices.end(), v) != indices.end(); }

void SolidFace::Invert() {
  plane = plane.Inverse();
  std::reverse(indices.begin(), indices.end());
}

Vec3f ConvexSolid::Vertex(int i) const {
  if (i < 0 || i >= VertexCount()) ScriptInputError("Vertex index out of range");
  return vertex[i];
}

int ConvexSolid::AddVertex(float x, float y, float z) {
  y = ResolveOmitted(y, x);
  // z is resolved against y only after y has been resolved against x, so these two lines must keep
  // their order.
  z = ResolveOmitted(z, y);
  Vec3f v{x, y, z};
  // The first vertex seeds the box so that it excludes the origin; later vertices grow it without
  // rescanning.
  if (vertex.empty())
    aabb.SetCorners(v);
  else
    aabb.Extend(v);
  aabb.Update();
  vertex.push_back(v);
  return VertexCount() - 1;
}

int ConvexSolid::AddFace(std::vector<int> indices) {
  // Fewer than three indices make no face: -1 is returned and nothing changes.
  if (indices.size() < 3) return -1;
  for (int i : indices) Vertex(i);  // refuse a bad index before anything changes
  // The copy keeps the indices in the order passed, because indices is moved into the face next
  // and UpdateFace may reverse the stored list.
  std::vector<int> boundary = indices;
  face.push_back(SolidFace{{}, std::move(indices)});
  int f = FaceCount() - 1;
  UpdateFace(f);
  solid::AddFaceEdges(*this, boundary, f, [this, f](int a, int b, int face1) { edge.push_back({a, b, f, face1}); });
  return f;
}

int ConvexSolid::FindEdge(int a, int b) const { return solid::FindEdge(*this, a, b); }

void ConvexSolid::Translate(float x, float y, float z) {
  for (Vec3f& v : vertex) v = v + Vec3f{x, y, z};
  Update();
}

void ConvexSolid::Scale(float x, float y, float z) {
  for (Vec3f& v : vertex) v = v.Times({x, y, z});
  Update();
}

void ConvexSolid::Rotate(float pitch, float yaw, float roll) {
  // FromYawPitchRoll takes yaw first, so pitch and yaw change places here.
  Mat4f m = Mat4f::FromYawPitchRoll(yaw, pitch, roll);
  for (Vec3f& v : vertex) v = m.TimesPoint(v);
  Update();
}

void ConvexSolid::Update() {
  UpdateAABB();
  UpdateFaces();
}

void ConvexSolid::UpdateFaces() {
  for (int f = 0; f < FaceCount(); ++f) UpdateFace(f);
}

void ConvexSolid::UpdateAABB() { aabb = solid::VertexBounds(*this); }

void ConvexSolid::UpdateFace(int f) {
  SolidFace& sf = face[f];
  bool invert;
  // Only when the helper returns true and reports an inverted winding does Invert flip the plane
  // and reverse the index order together.
  if (solid::OrientedFacePlane(*this, sf.indices, sf.plane, invert) && invert) sf.Invert();
}

void ConvexSolid::SetVertex(int index, float x, float y, float z, bool updateFaces) {
  // Called only for its range check: a bad index raises the script error before the vertex
  // changes.
  Vertex(index);
  vertex[index] = {x, y, z};
  // The box is rebuilt from all vertices, since moving one may shrink it; with updateFaces false
  // the face planes keep their old values until UpdateFaces or Update runs.
  UpdateAABB();
  if (!updateFaces) return;
  // Only faces that use this vertex get new planes; the edges are not recomputed.
  for (int f = 0; f < FaceCount(); ++f)
    if (face[f].ContainsVertex(index)) UpdateFace(f);
}

bool ConvexSolid::IntersectsPoint(const Vec3f& p, float radius) const {
  return solid::IntersectsPoint(*this, p, radius);
}
bool ConvexSolid::ContainsAABB(const AABBf& box) const { return solid::ContainsAABB(*this, box); }
bool ConvexSolid::IntersectsRay(const Vec3f& p0, const Vec3f& p1) const {
  return solid::IntersectsRay(*this, p0, p1);
}
bool ConvexSolid::IntersectsSolid(const ConvexSolid& other) const { return solid::IntersectsSolid(*this, other); }
bool ConvexSolid::IntersectsAABB(const AABBf& box) const { return solid::IntersectsAABB(*this, box); }
void ConvexSolid::Check() const { solid::Check(*this); }

ConvexSolid MakeSolidBox(float w, float h, float d) {
  ConvexSolid s;
  solid::BuildBox(s, w, h, d);
  return s;
}

ConvexSolid MakeSolidPyramid(float w, float h, float d) {
  ConvexSolid s;
  solid::BuildPyramid(s, w, h, d);
  return s;
}

}  // namespace gh
