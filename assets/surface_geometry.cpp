// TSurface as a whole: collision built from its triangles in the shape world (hulls,
// trees, bodies, its own tree kept in step with its geometry), ray casts, box mapping,
// transforms, flipping and extracting the triangles inside a box.
#include <algorithm>
#include <cmath>
#include <vector>

#include "assets/surface.h"
#include "math/degrees.h"
#include "math/ray_triangle.h"
#include "math/space_transform.h"
#include "math/tquat.h"
#include "physics/body.h"
#include "physics/physics_library.h"
#include "physics/shape.h"

namespace gh {

namespace {

// A new shape holding the collision, or Null when there is none.
Ref<TShape> ShapeOf(TNewtonCollision* collision) {
  // A failed creation can be passed straight in: a null collision gives Null.
  if (!collision) return nullptr;
  Ref<TShape> shape = New<TShape>();
  shape->newtonCollision = collision;
  shape->MakeUnique();
  return shape;
}

}  // namespace

// ---- Collision ----------------------------------------------------------------------------

Ref<TShape> TSurface::ToHull(TMat4*) {
  // A hull needs at least four points. It also gives Null when no shape world is available.
  const int n = CountVertices();
  if (n < 4 || !EnsureShapeWorld()) return nullptr;
  std::vector<float> points;
  // Positions stored as 3 floats are passed as they are, with a 12-byte stride; other widths are
  // first copied into a packed x, y, z list.
  const float* cloud = reinterpret_cast<const float*>(vertexarray->data->Buf());
  if (vertexarray->coordinates != 3) {
    points.reserve(size_t(n) * 3);
    for (int i = 0; i < n; ++i) {
      const Vec3f p = Position(i);
      points.insert(points.end(), {p.x, p.y, p.z});
    }
    cloud = points.data();
  }
  // Points that make no volume give no hull, and so no shape.
  return ShapeOf(NewtonCreateConvexHull(shapeworld, n, cloud, 12, 0.002f, 0, nullptr));
}

// A tree shape of every triangle, transformed by matrix when given. It is Null for a surface
// without triangles, one that is not Sound, or when there is no shape world.
Ref<TShape> TSurface::ToShape(TMat4* matrix) {
  if (CountTriangles() == 0 || !Sound() || !EnsureShapeWorld()) return nullptr;
  TNewtonCollision* tree = NewtonCreateTreeCollision(shapeworld, 0);
  if (!tree) return nullptr;
  Ref<TShape> shape = New<TShape>();
  shape->newtonCollision = tree;
  // AddToShape adds the faces between the begin-build and end-build calls, which is where a tree
  // collision takes its faces.
  NewtonTreeCollisionBeginBuild(tree);
  AddToShape(shape.get(), matrix);
  NewtonTreeCollisionEndBuild(tree, 0);
  shape->MakeUnique();
  return shape;
}

// A nonzero hull builds a convex hull, otherwise a triangle tree; Null when that gives no shape.
Ref<TBody> TSurface::ToBody(int hull) {
  Ref<TShape> shape = hull != 0 ? ToHull(nullptr) : ToShape(nullptr);
  if (!shape) return nullptr;
  return TBody::Create(shape.get());
}

// Each triangle becomes one face whose attribute is its triangle number t. With a matrix, each
// corner is transformed before it is added.
int TSurface::AddToShape(TShape* shape, TMat4* matrix) {
  if (!shape || !shape->newtonCollision || !Sound()) return 0;
  Mat4f m;
  if (matrix) m = matrix->Value();
  const int triangles = CountTriangles();
  for (int t = 0; t < triangles; ++t) {
    Vec3f corners[3];
    for (int c = 0; c < 3; ++c) {
      corners[c] = Position(static_cast<int>(Index(int64_t(t) * 3 + c)));
      if (matrix) corners[c] = TransformPoint(corners[c], &m, nullptr);
    }
    NewtonTreeCollisionAddFace(shape->newtonCollision, 3, &corners[0].x, 12, t);
  }
  return 0;
}

// The stale flag is cleared before the rebuild.
int TSurface::UpdateCollision() {
  updateCollisionNeeded = 0;
  return NewtonUpdateCollision();
}

// The rebuild has three steps: release the old collision and start an empty tree, fill it, then
// finish it.
int TSurface::NewtonUpdateCollision() {
  if (TNewtonCollision* tree = StartCollisionTree()) {
    FillCollisionTree(tree);
    FinishCollisionTree(tree);
  }
  return 0;
}

TNewtonCollision* TSurface::StartCollisionTree() {
  // The old collision is released even when no new tree follows. A surface that lost its triangles
  // ends with no collision, and its ray casts then return 0.
  ReleaseCollision();
  if (CountTriangles() == 0 || !Sound() || !EnsureShapeWorld()) return nullptr;
  return NewtonCreateTreeCollision(shapeworld, 0);
}

void TSurface::FillCollisionTree(TNewtonCollision* tree) const {
  // Only reached with a tree from StartCollisionTree, which has checked that triangles, and so the
  // index array, exist.
  const int triangles = static_cast<int>(indicearray->Count() / 3);
  NewtonTreeCollisionBeginBuild(tree);
  if (vertexarray->coordinates == 3) {
    // The arrays as they are, in one call.
    NewtonTreeCollisionAddTriangles(tree, reinterpret_cast<const float*>(vertexarray->data->Buf()), Vertices(), 12,
                                    indicearray->data->Buf(), indicearray->IndexSize(), triangles, 0);
  } else {
    // Positions of other widths are read vertex by vertex and added as faces tagged with their
    // triangle number.
    for (int t = 0; t < triangles; ++t) {
      Vec3f corners[3];
      for (int c = 0; c < 3; ++c) corners[c] = Position(static_cast<int>(Index(int64_t(t) * 3 + c)));
      NewtonTreeCollisionAddFace(tree, 3, &corners[0].x, 12, t);
    }
  }
  NewtonTreeCollisionEndBuild(tree, 0);
}

void TSurface::FinishCollisionTree(TNewtonCollision* tree) {
  // The finished tree becomes the surface's collision, replacing the one released in
  // StartCollisionTree.
  NewtonCollisionMakeUnique(shapeworld, tree);
  newtonCollision = tree;
}

// ---- Ray casts ----------------------------------------------------------------------------

int TSurface::RayCast(const Vec3f& p0, const Vec3f& p1, Vec3f& position, Vec3f& normal) {
  // A stale tree is rebuilt first. A miss returns 0; a hit returns the face attribute plus one, so
  // a hit on attribute 0 still returns nonzero.
  if (updateCollisionNeeded != 0) UpdateCollision();
  if (!newtonCollision) return 0;
  float hitNormal[3] = {0, 0, 0};
  int attribute = 0;
  const float t = NewtonCollisionRayCast(newtonCollision, &p0.x, &p1.x, hitNormal, &attribute);
  // t is the hit's fraction along p0 to p1; anything above 1, or NaN, is a miss. With t = 0.25
  // from (0,0,0) to (4,0,0), the position is (1,0,0).
  if (!(t <= 1.0f)) return 0;
  position = Vec3f{p0.x * (1 - t) + p1.x * t, p0.y * (1 - t) + p1.y * t, p0.z * (1 - t) + p1.z * t};
  normal = Vec3f{hitNormal[0], hitNormal[1], hitNormal[2]};
  return attribute + 1;
}

int TSurface::RayCast(TVec3* p0, TVec3* p1, TVec3* position, TVec3* normal, float radius, int closest) {
  if (updateCollisionNeeded != 0) UpdateCollision();
  return NewtonRayCast(p0, p1, position, normal, radius, closest);
}

int TSurface::NewtonRayCast(TVec3* p0, TVec3* p1, TVec3* position, TVec3* normal, float, int) {
  // The position and normal outputs are optional and are filled only when given.
  if (!newtonCollision || !p0 || !p1) return 0;
  const Vec3f a = p0->Value(), b = p1->Value();
  float hitNormal[3] = {0, 0, 0};
  int attribute = 0;
  const float t = NewtonCollisionRayCast(newtonCollision, &a.x, &b.x, hitNormal, &attribute);
  if (!(t <= 1.0f)) return 0;
  if (position) position->Set(Vec3f{a.x * (1 - t) + b.x * t, a.y * (1 - t) + b.y * t, a.z * (1 - t) + b.z * t});
  if (normal) normal->Set(Vec3f{hitNormal[0], hitNormal[1], hitNormal[2]});
  return attribute + 1;
}

// Tests every triangle directly instead of the collision tree. With closest 0 it returns at the
// first hit in index order; otherwise the ray's end moves to each hit, so a later hit must lie on
// the shortened segment and position ends at the last one found.
int TSurface::VexmoorRaycast(TVec3* p0, TVec3* p1, TVec3* position, TVec3*, float radius, int closest) {
  if (!p0 || !p1 || !Sound()) return 0;
  const Vec3f start = p0->Value();
  Vec3f end = p1->Value();
  bool hit = false;
  const int triangles = CountTriangles();
  for (int t = 0; t < triangles; ++t) {
    const Vec3f a = Position(static_cast<int>(Index(int64_t(t) * 3)));
    const Vec3f b = Position(static_cast<int>(Index(int64_t(t) * 3 + 1)));
    const Vec3f c = Position(static_cast<int>(Index(int64_t(t) * 3 + 2)));
    Vec3f out;
    if (!RayTriangleIntersect(start, end, a, b, c, radius, out)) continue;
    if (position) position->Set(out);
    hit = true;
    if (closest == 0) return 1;
    end = out;
  }
  return hit ? 1 : 0;
}

int TSurface::TriangleNormal(float x0, float y0, float z0, float x1, float y1, float z1, float x2, float y2, float z2,
                             TVec3* result) {
  const Vec3f p0{x0, y0, z0}, p1{x1, y1, z1}, p2{x2, y2, z2};
  // The cross product (p1 - p0) x (p2 - p1) points along the corner order's winding.
  const Vec3f n = (p1 - p0).Cross(p2 - p1);
  const float length = n.Length();  // a degenerate triangle divides by zero: not a number
  if (result) result->Set(Vec3f{n.x / length, n.y / length, n.z / length});
  return 0;
}

// ---- Texture mapping ------------------------------------------------------------------------

int TSurface::BoxMap(TVec2* scale, TVec3* offset) {
  // Scale defaults to (1,1) and offset to zero.
  const Vec2f s = scale ? scale->Value() : Vec2f{1, 1};
  const Vec3f o = offset ? offset->Value() : Vec3f{};
  const int n = CountVertices();
  // The main axis of each triangle's normal picks the coordinate pair: 1 gives (z, y), 2 gives (x,
  // z), anything else (x, y). With axis 2, vertex (3,5,7), no offset and scale (2,2), the
  // coordinates are (1.5, 3.5).
  auto axisOf = [&](int a, int b, int c) {
    Ref<TVec3> normal = New<TVec3>();
    const Vec3f pa = Position(a), pb = Position(b), pc = Position(c);
    TriangleNormal(pa.x, pa.y, pa.z, pb.x, pb.y, pb.z, pc.x, pc.y, pc.z, normal.get());
    return normal->Value().MainAxis();
  };
  auto map = [&](int v, int axis) {
    const Vec3f p = Position(v);
    Vec2f uv = axis == 1   ? Vec2f{p.z + o.z, p.y + o.y}
               : axis == 2 ? Vec2f{p.x + o.x, p.z + o.z}
                           : Vec2f{p.x + o.x, p.y + o.y};
    VertexTexCoords(v, uv.x / s.x, uv.y / s.y, 0);
  };
  // Unindexed surfaces are read as consecutive triples; one or two leftover vertices at the end
  // keep their coordinates.
  if (!indicearray) {
    for (int v = 0; v + 2 < n; v += 3) {
      const int axis = axisOf(v, v + 1, v + 2);
      for (int k = 0; k < 3; ++k) map(v + k, axis);
    }
    return 0;
  }
  // Indexed surfaces: each vertex is mapped by the first triangle that uses it, in index
  // order; vertices of no triangle keep their coordinates.
  if (!Sound()) return 0;
  std::vector<char> mapped(size_t(n), 0);
  const int triangles = CountTriangles();
  for (int t = 0; t < triangles; ++t) {
    const int corner[3] = {static_cast<int>(Index(int64_t(t) * 3)), static_cast<int>(Index(int64_t(t) * 3 + 1)),
                           static_cast<int>(Index(int64_t(t) * 3 + 2))};
    // A triangle whose corners are all mapped is skipped without computing its normal.
    if (mapped[size_t(corner[0])] && mapped[size_t(corner[1])] && mapped[size_t(corner[2])]) continue;
    const int axis = axisOf(corner[0], corner[1], corner[2]);
    for (int v : corner) {
      if (mapped[size_t(v)]) continue;
      map(v, axis);
      mapped[size_t(v)] = 1;
    }
  }
  return 0;
}

// ---- Transforms -----------------------------------------------------------------------------

int TSurface::Translate(const float* v) {
  // v must hold three floats. The box is moved by the same offset rather than recomputed from the
  // vertices.
  const Vec3f d{v[0], v[1], v[2]};
  const int n = CountVertices();
  for (int i = 0; i < n; ++i) {
    const Vec3f p = Position(i) + d;
    VertexPosition(i, p.x, p.y, p.z);
  }
  AABBf box = aabb->Value();
  box.x0 += d.x, box.y0 += d.y, box.z0 += d.z;
  box.x1 += d.x, box.y1 += d.y, box.z1 += d.z;
  box.cx += d.x, box.cy += d.y, box.cz += d.z;
  // Only the radius is refreshed, because moving a box changes neither its size nor its shape.
  box.UpdateRadius();
  aabb->Set(box);
  if (vertexarray) vertexarray->Unlock();
  return 0;
}

int TSurface::Translate_(TVec3* v) { return v ? Translate(&v->x) : 0; }

int TSurface::Scale(const float* v) {
  // The box's corners are multiplied by the factors directly.
  const Vec3f f{v[0], v[1], v[2]};
  const int n = CountVertices();
  for (int i = 0; i < n; ++i) {
    const Vec3f p = Position(i).Times(f);
    VertexPosition(i, p.x, p.y, p.z);
  }
  AABBf box = aabb->Value();
  box.x0 *= f.x, box.y0 *= f.y, box.z0 *= f.z;
  box.x1 *= f.x, box.y1 *= f.y, box.z1 *= f.z;
  // A negative factor mirrors the box: keep its minimum below its maximum.
  if (box.x0 > box.x1) std::swap(box.x0, box.x1);
  if (box.y0 > box.y1) std::swap(box.y0, box.y1);
  if (box.z0 > box.z1) std::swap(box.z0, box.z1);
  box.Update();
  aabb->Set(box);
  if (vertexarray) vertexarray->Unlock();
  return 0;
}

int TSurface::Scale_(TVec3* v) { return v ? Scale(&v->x) : 0; }

int TSurface::Rotate(const float* v) {
  // The angles go through a quaternion into a rotation matrix. Positions and normals both use
  // TimesVector, so the rotation is about the origin.
  Ref<TVec3> angles = New<TVec3>(Vec3f{v[0], v[1], v[2]});
  const Mat4f m = Mat4f::FromRotation(angles->ToQuat()->Value());
  const int n = CountVertices();
  for (int i = 0; i < n; ++i) {
    const Vec3f p = m.TimesVector(Position(i));
    VertexPosition(i, p.x, p.y, p.z);
    if (normalarray) {
      const Vec3f r = m.TimesVector(ReadVec3(normalarray.get(), i));
      VertexNormal(i, r.x, r.y, r.z);
    }
  }
  if (vertexarray) vertexarray->Unlock();
  if (normalarray) normalarray->Unlock();
  return 0;
}

int TSurface::Rotate_(TVec3* v) { return v ? Rotate(&v->x) : 0; }

int TSurface::TForm(TMat4* matrix) {
  if (!matrix) return 0;
  const Mat4f m = matrix->Value();
  const int n = CountVertices();
  for (int i = 0; i < n; ++i) {
    const Vec3f p = m.TimesPoint(Position(i));
    VertexPosition(i, p.x, p.y, p.z);
  }
  return 0;
}

// Negates every normal and swaps the first and third corner of each triangle, which reverses the
// winding: (0,1,2) becomes (2,1,0).
int TSurface::Flip() {
  if (normalarray) {
    normalarray->Unlock();
    const int n = CountVertices();
    for (int i = 0; i < n; ++i) {
      const Vec3f r = -ReadVec3(normalarray.get(), i);
      VertexNormal(i, r.x, r.y, r.z);
    }
  }
  const int triangles = CountTriangles();
  for (int t = 0; t < triangles; ++t) {
    // The loop runs only when there are triangles, which means the index array exists.
    const uint32_t first = Index(int64_t(t) * 3), third = Index(int64_t(t) * 3 + 2);
    indicearray->Put(int64_t(t) * 3, third);
    indicearray->Put(int64_t(t) * 3 + 2, first);
  }
  updateCollisionNeeded = 1;
  return 0;
}

// ---- Extraction -----------------------------------------------------------------------------

int TSurface::Extract(TAABB* box, TSurface* target, int maxcount) {
  // Copies the triangles the collision tree reports inside box into target as unindexed triples of
  // new vertices, and returns how many triangles were added.
  if (!box || !target) return 0;
  if (updateCollisionNeeded != 0) UpdateCollision();
  if (!newtonCollision) return 0;
  const int triangles = CountTriangles();
  // No query finds more faces than the surface has: a larger count would only size the
  // buffers below (a script may ask for 2^31 - 1).
  if (maxcount <= 0 || maxcount > triangles) maxcount = triangles;
  if (maxcount <= 0) return 0;
  const AABBf b = box->Value();
  const float lo[3] = {b.x0, b.y0, b.z0}, hi[3] = {b.x1, b.y1, b.z1};
  // The buffers hold 3 indices and 1 attribute per face.
  std::vector<int> indices(size_t(maxcount) * 3);
  std::vector<int> attributes(static_cast<size_t>(maxcount));
  const float* vertices = nullptr;
  int vertexCount = 0, stride = 0;
  // Only the attributes returned are used; each is read as a triangle number of this surface.
  const int k = NewtonTreeCollisionGetVertexListIndexListInAABB(newtonCollision, lo, hi, &vertices, &vertexCount,
                                                                &stride, indices.data(), maxcount, attributes.data());
  if (k <= 0) return 0;

  // The faces found name triangles of this surface; a collision loaded with the surface
  // may name others, and those are left out.
  const int n = CountVertices();
  std::vector<Vec3f> corners;
  corners.reserve(size_t(k) * 3);
  // f < maxcount keeps the reads inside the buffers even if k is larger.
  for (int f = 0; f < k && f < maxcount; ++f) {
    const int t = attributes[size_t(f)];
    if (t < 0 || t >= triangles) continue;
    for (int c = 0; c < 3; ++c) {
      const uint32_t v = Index(int64_t(t) * 3 + c);
      // An out-of-range vertex drops the triangle, and the next line trims the corners it left.
      if (v >= uint32_t(n)) break;
      corners.push_back(Position(static_cast<int>(v)));
    }
    if (corners.size() % 3 != 0) corners.resize(corners.size() - corners.size() % 3);
  }
  const int added = static_cast<int>(corners.size() / 3);
  if (added == 0) return 0;

  if (!target->vertexarray) target->MakeArray(kRecordPositions, 0);
  const int h = target->CountVertices();
  // The new triples follow the h existing vertices, and the target's box widens with the min and
  // max of each corner.
  target->GrowArray(target->vertexarray.get(), h + added * 3);
  AABBf tb = target->aabb->Value();
  for (size_t i = 0; i < corners.size(); ++i) {
    float* p = reinterpret_cast<float*>(target->vertexarray->data->Buf()) +
               (int64_t(h) + int64_t(i)) * target->vertexarray->coordinates;
    p[0] = corners[i].x;
    p[1] = corners[i].y;
    if (target->vertexarray->coordinates > 2) p[2] = corners[i].z;
    tb.x0 = std::min(tb.x0, corners[i].x), tb.y0 = std::min(tb.y0, corners[i].y),
    tb.z0 = std::min(tb.z0, corners[i].z);
    tb.x1 = std::max(tb.x1, corners[i].x), tb.y1 = std::max(tb.y1, corners[i].y),
    tb.z1 = std::max(tb.z1, corners[i].z);
  }
  tb.Update();
  target->aabb->Set(tb);
  // The target's other attribute arrays grow to the new total so they stay in step with the
  // positions.
  const int total = target->CountVertices();
  for (int flag : {kRecordNormals, kRecordTexCoords0, kRecordTexCoords1, kRecordColors, kRecordBoneIndices,
                   kRecordBoneWeights}) {
    TVertexArray* array = target->ArrayFor(flag).get();
    if (!array) continue;
    const int64_t before = array->data->Size();
    target->GrowArray(array, total);
    // New colours are opaque white, like a colour array made after its vertices.
    if (flag == kRecordColors && array->data->Size() > before)
      std::fill(array->data->Buf() + before, array->data->Buf() + array->data->Size(), 255);
  }
  // Tangents and binormals are dropped rather than grown.
  target->tangentarray = nullptr;
  target->binormalarray = nullptr;
  target->Unlock();
  target->GeometryChanged();
  return added;
}

}  // namespace gh
