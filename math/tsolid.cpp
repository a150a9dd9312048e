/*
 * Implements the script-visible convex solid. SolidView is a short-lived adapter built on the
 * stack for each call. It gives the shared solid algorithms read access to the vertex, face, edge
 * and box arrays, and turns bad vertex indices and Null elements into script errors. Moves rewrite
 * the vertex objects in place, then refresh the box and every face plane. AddFace validates all
 * indices first, then appends the face, computes its plane and records the edges it introduces.
 */
#include "math/tsolid.h"

#include <algorithm>

#include "math/matrix.h"
#include "math/object_args.h"
#include "math/solid_algorithms.h"
#include "math/tvec.h"

namespace gh {

namespace {
// TSolid seen through the interface of the shared algorithms.
struct SolidView {
  // Holds a reference, so a view must not outlive its solid. Every use here is a temporary within
  // one call.
  const TSolid& s;

  int VertexCount() const { return static_cast<int>(s.vertex.size()); }
  Vec3f Vertex(int i) const {
    // Raises rather than returning. That is why SetVertex and AddFace call it purely to validate
    // indices.
    if (i < 0 || i >= VertexCount()) ScriptInputError("Vertex index out of range");
    return Required(s.vertex[i].get()).Value();
  }
  // The arrays are script-writable: a Null element is a script error, not a crash.
  int FaceCount() const { return static_cast<int>(s.face.size()); }
  Planef FacePlane(int i) const { return Required(s.face[i].get()).Value(); }
  bool FaceHasVertex(int f, int v) const { return Required(s.face[f].get()).ContainsVertex(v) != 0; }
  int EdgeCount() const { return static_cast<int>(s.solidedge.size()); }
  void EdgeEnds(int i, int& a, int& b) const {
    const TSolidEdge& e = Required(s.solidedge[i].get());
    a = e.a, b = e.b;
  }
  AABBf Bounds() const { return Required(s.aabb.get()).Value(); }
};
}  // namespace

// TFace

int TFace::Invert() {
  TPlane::Invert();
  // Reversing the boundary keeps its winding in step with the negated normal, so both still
  // describe the same outward side.
  std::reverse(indices.begin(), indices.end());
  return 0;
}

int TFace::ContainsVertex(int i) { return std::find(indices.begin(), indices.end(), i) != indices.end() ? 1 : 0; }

int TFace::Update(TSolid* solid) {
  Planef plane = Value();
  bool invert;
  // Starts from the current plane. When the shared routine reports failure, the face keeps its old
  // plane and index order, and Update still returns 0.
  if (!solid::OrientedFacePlane(SolidView{Required(solid)}, indices, plane, invert)) return 0;
  Set(plane);
  // Uses Invert rather than a plain negation, so the index order flips along with the plane.
  if (invert) Invert();
  return 0;
}

// TSolid

int TSolid::AddVertex(float x, float y, float z) {
  Ref<TVec3> v = Vec3(x, y, z);
  AABBf b = aabb->Value();
  // The first vertex sets both corners, so the zero box of a new solid is not included. A first
  // vertex (2, 3, 4) gives the box (2, 3, 4) to (2, 3, 4), not (0, 0, 0) to (2, 3, 4).
  if (vertex.empty())
    b.SetCorners(v->Value());
  else
    b.Extend(v->Value());
  b.Update();
  aabb->Set(b);
  vertex.push_back(v);
  // The index of the vertex just pushed: 0 for the first, 2 for the third.
  return static_cast<int>(vertex.size()) - 1;
}

int TSolid::Translate(float x, float y, float z) {
  // The TVec3 objects are changed in place, so vectors a script took from the vertex array follow
  // the move.
  for (Ref<TVec3>& v : vertex) v->Set(v->Value() + Vec3f{x, y, z});
  return Update();
}

int TSolid::Rotate(float pitch, float yaw, float roll) {
  Mat4f m = Mat4f::FromYawPitchRoll(yaw, pitch, roll);
  for (Ref<TVec3>& v : vertex) v->Set(m.TimesPoint(v->Value()));
  return Update();
}

int TSolid::Scale(float x, float y, float z) {
  for (Ref<TVec3>& v : vertex) v->Set(v->Value().Times({x, y, z}));
  return Update();
}

int TSolid::Update() {
  // Translate, Rotate and Scale all end here: one pass over the box, then every face plane is
  // recomputed.
  UpdateAABB();
  return UpdateFaces();
}

int TSolid::SetVertex(int index, float x, float y, float z, int updateFaces) {
  SolidView{*this}.Vertex(index);  // raises for a bad index
  vertex[index]->Set({x, y, z});
  UpdateAABB();
  // With updateFaces 0, the face planes stay as they were until Update or UpdateFaces runs.
  if (updateFaces != 0)
    for (Ref<TFace>& f : face)
      if (f->ContainsVertex(index)) f->Update(this);
  return 0;
}

int TSolid::UpdateFaces() {
  for (Ref<TFace>& f : face) f->Update(this);
  return 0;
}

int TSolid::UpdateAABB() {
  aabb->Set(solid::VertexBounds(SolidView{*this}));
  return 0;
}

// By value, as ConvexSolid::AddFace: the shared builders (solid_algorithms.h) move their lists in.
Ref<TFace> TSolid::AddFace(std::vector<int> indices) {  // NOLINT(performance-unnecessary-value-param)
  if (indices.size() < 3) return nullptr;
  SolidView view{*this};
  // Every index is checked before any change, so a bad index raises with the solid untouched.
  for (int i : indices) view.Vertex(i);  // refuse a bad index before anything changes
  Ref<TFace> f = New<TFace>();
  f->indices = indices;
  // The face is pushed before its edges are added, so face.size() - 1 is this face's index in the
  // AddFaceEdges call.
  face.push_back(f);
  f->Update(this);
  solid::AddFaceEdges(view, indices, static_cast<int>(face.size()) - 1, [this, &f](int a, int b, int face1) {
    Ref<TSolidEdge> e = New<TSolidEdge>();
    e->a = a, e->b = b;
    e->face0 = f;
    // face1 is an index into face. A negative value means no earlier face holds both ends, and the
    // edge's face1 stays Null.
    if (face1 >= 0) e->face1 = face[face1];
    solidedge.push_back(e);
  });
  return f;
}

int TSolid::FindEdge(int a, int b) { return solid::FindEdge(SolidView{*this}, a, b); }

int TSolid::IntersectsPoint(TVec3* p, float radius) {
  return solid::IntersectsPoint(SolidView{*this}, Required(p).Value(), radius) ? 1 : 0;
}

int TSolid::IntersectsRay(TVec3* p0, TVec3* p1) {
  return solid::IntersectsRay(SolidView{*this}, Required(p0).Value(), Required(p1).Value()) ? 1 : 0;
}

int TSolid::ContainsAABB(TAABB* box) { return solid::ContainsAABB(SolidView{*this}, Required(box).Value()) ? 1 : 0; }

int TSolid::IntersectsSolid(TSolid* other) {
  return solid::IntersectsSolid(SolidView{*this}, SolidView{Required(other)}) ? 1 : 0;
}

int TSolid::IntersectsAABB(TAABB* box) {
  return solid::IntersectsAABB(SolidView{*this}, Required(box).Value()) ? 1 : 0;
}

int TSolid::Check() {
  // Either raises or returns 0; there is no failure code.
  solid::Check(SolidView{*this});
  return 0;
}

Ref<TSolid> CreateSolidBox(float w, float h, float d) {
  Ref<TSolid> s = New<TSolid>();
  solid::BuildBox(*s, w, h, d);
  return s;
}

Ref<TSolid> CreateSolidPyramid(float w, float h, float d) {
  Ref<TSolid> s = New<TSolid>();
  solid::BuildPyramid(*s, w, h, d);
  return s;
}

}  // namespace gh
