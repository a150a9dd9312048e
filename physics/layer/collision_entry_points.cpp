// Entry points that make, build, inspect, share and serialize collisions.
#include <cstring>

#include "physics/layer/compound_collision.h"
#include "physics/layer/height_field_collision.h"
#include "physics/layer/hull_collision.h"
#include "physics/layer/primitive_collision.h"
#include "physics/layer/scene_collision.h"
#include "physics/layer/serialization.h"
#include "physics/layer/tree_collision.h"

using namespace gh::phys;

namespace {

// Every primitive kind goes through one constructor; the three floats are sizes whose meaning
// follows the kind, and the callers below pass 0 for the ones a kind does not use.
TNewtonCollision* Primitive(NewtonCollisionKind kind, float x, float y, float z, int shapeId, const float* offset) {
  return new PrimitiveCollision(kind, btVector3(x, y, z), shapeId, offset);
}

// The kind is checked before the downcast, so a live collision of another kind yields null, and
// the kind-specific entry points below then do nothing.
template <class T>
T* As(const TNewtonCollision* handle, NewtonCollisionKind kind) {
  Collision* c = Collision::FromHandle(handle);
  return c && c->Kind() == kind ? static_cast<T*>(c) : nullptr;
}

}  // namespace

// The null collision is made with shape id 0 whatever the caller wants.
GH_PHYSICS_EXPORT TNewtonCollision* NewtonCreateNull(const TNewtonWorld*) { return new NullCollision(0); }

GH_PHYSICS_EXPORT TNewtonCollision* NewtonCreateSphere(const TNewtonWorld*, float radiusX, float radiusY,
                                                       float radiusZ, int shapeID, const float* offsetMatrix) {
  return Primitive(kNewtonSphere, radiusX, radiusY, radiusZ, shapeID, offsetMatrix);
}

GH_PHYSICS_EXPORT TNewtonCollision* NewtonCreateBox(const TNewtonWorld*, float dx, float dy, float dz, int shapeID,
                                                    const float* offsetMatrix) {
  return Primitive(kNewtonBox, dx, dy, dz, shapeID, offsetMatrix);
}

GH_PHYSICS_EXPORT TNewtonCollision* NewtonCreateCone(const TNewtonWorld*, float radius, float height, int shapeID,
                                                     const float* offsetMatrix) {
  return Primitive(kNewtonCone, radius, height, 0, shapeID, offsetMatrix);
}

GH_PHYSICS_EXPORT TNewtonCollision* NewtonCreateCapsule(const TNewtonWorld*, float radius, float height, int shapeID,
                                                        const float* offsetMatrix) {
  return Primitive(kNewtonCapsule, radius, height, 0, shapeID, offsetMatrix);
}

GH_PHYSICS_EXPORT TNewtonCollision* NewtonCreateCylinder(const TNewtonWorld*, float radius, float height, int shapeID,
                                                         const float* offsetMatrix) {
  return Primitive(kNewtonCylinder, radius, height, 0, shapeID, offsetMatrix);
}

GH_PHYSICS_EXPORT TNewtonCollision* NewtonCreateChamferCylinder(const TNewtonWorld*, float radius, float height,
                                                                int shapeID, const float* offsetMatrix) {
  return Primitive(kNewtonChamferCylinder, radius, height, 0, shapeID, offsetMatrix);
}

GH_PHYSICS_EXPORT TNewtonCollision* NewtonCreateConvexHull(const TNewtonWorld*, int count, const float* vertexCloud,
                                                           int strideInBytes, float tolerance, int shapeID,
                                                           const float* offsetMatrix) {
  // At least four points are needed, and the stride must cover three floats; otherwise no
  // collision is made.
  if (count < 4 || !vertexCloud || strideInBytes < static_cast<int>(3 * sizeof(float))) return nullptr;
  // Points are copied with memcpy at a byte stride, so the cloud may be interleaved and unaligned;
  // with a stride of 16, point 2 starts at byte 32.
  std::vector<btVector3> points(count);
  const unsigned char* base = reinterpret_cast<const unsigned char*>(vertexCloud);
  for (int i = 0; i < count; ++i) {
    float v[3];
    std::memcpy(v, base + size_t(i) * strideInBytes, sizeof v);
    points[i] = btVector3(v[0], v[1], v[2]);
  }
  // Building the hull, using the tolerance and failing on bad input are left to
  // HullCollision::Create.
  return HullCollision::Create(points, tolerance, shapeID, offsetMatrix);
}

GH_PHYSICS_EXPORT TNewtonCollision* NewtonCreateCompoundCollision(const TNewtonWorld*, int count,
                                                                  TNewtonCollision* const* members, int shapeID) {
  // A negative count, or a positive count with no array, makes nothing; a count of 0 with a null
  // array is allowed and gives an empty compound.
  if (count < 0 || (count > 0 && !members)) return nullptr;
  std::vector<Collision*> list;
  list.reserve(count);
  for (int i = 0; i < count; ++i) {
    // One stale member handle rejects the whole compound before anything is built.
    Collision* member = Collision::FromHandle(members[i]);
    // Scenes hold instances, not parts: keeping them out of compounds keeps nesting finite.
    if (!member || member->Kind() == kNewtonScene) return nullptr;
    list.push_back(member);
  }
  return new CompoundCollision(list, shapeID);
}

GH_PHYSICS_EXPORT TNewtonCollision* NewtonCreateTreeCollision(const TNewtonWorld*, int shapeID) {
  return new TreeCollision(shapeID);
}

GH_PHYSICS_EXPORT TNewtonCollision* NewtonCreateHeightFieldCollision(
    const TNewtonWorld*, int width, int height, int gridsDiagonals, const unsigned short* elevationMap,
    const unsigned char* attributeMap, float horizontalScale, float verticalScale, int shapeID) {
  return HeightFieldCollision::Create(width, height, gridsDiagonals, elevationMap, attributeMap, horizontalScale,
                                      verticalScale, shapeID);
}

GH_PHYSICS_EXPORT TNewtonCollision* NewtonCreateSceneCollision(const TNewtonWorld*, int shapeID) {
  return new SceneCollision(shapeID);
}

// Reading and checking the record are left to Deserialize, which pulls bytes through the caller's
// callback.
GH_PHYSICS_EXPORT TNewtonCollision* NewtonCreateCollisionFromSerialization(const TNewtonWorld*,
                                                                           NewtonDeserializeCallback read,
                                                                           void* handle) {
  return Deserialize(read, handle);
}

GH_PHYSICS_EXPORT void NewtonCollisionSerialize(const TNewtonWorld*, const TNewtonCollision* collision,
                                                NewtonSerializeCallback write, void* handle) {
  // A stale handle writes nothing.
  if (Collision* c = Collision::FromHandle(collision)) Serialize(*c, write, handle);
}

GH_PHYSICS_EXPORT void NewtonTreeCollisionBeginBuild(const TNewtonCollision* tree) {
  // Each build call on a handle that is not a live tree is ignored.
  if (auto* t = As<TreeCollision>(tree, kNewtonTree)) t->BeginBuild();
}

GH_PHYSICS_EXPORT void NewtonTreeCollisionAddFace(const TNewtonCollision* tree, int vertexCount,
                                                  const float* vertices, int strideInBytes, int faceAttribute) {
  if (auto* t = As<TreeCollision>(tree, kNewtonTree)) t->AddFace(vertexCount, vertices, strideInBytes, faceAttribute);
}

GH_PHYSICS_EXPORT void NewtonTreeCollisionAddTriangles(const TNewtonCollision* tree, const float* vertices,
                                                       int vertexCount, int vertexStrideInBytes, const void* indices,
                                                       int indexBytes, int triangleCount, int firstAttribute) {
  if (auto* t = As<TreeCollision>(tree, kNewtonTree))
    t->AddTriangles(vertices, vertexCount, vertexStrideInBytes, indices, indexBytes, triangleCount, firstAttribute);
}

// The integer argument is ignored.
GH_PHYSICS_EXPORT void NewtonTreeCollisionEndBuild(const TNewtonCollision* tree, int) {
  if (auto* t = As<TreeCollision>(tree, kNewtonTree)) t->EndBuild();
}

GH_PHYSICS_EXPORT int NewtonTreeCollisionGetVertexListIndexListInAABB(const TNewtonCollision* tree, const float* p0,
                                                                      const float* p1, const float** vertexArray,
                                                                      int* vertexCount, int* vertexStrideInBytes,
                                                                      int* indexList, int maxFaceCount,
                                                                      int* faceAttribute) {
  auto* t = As<TreeCollision>(tree, kNewtonTree);
  if (!t) return 0;
  // The vertex outputs are filled before the box is checked, so a caller gets the tree's vertex
  // array even when a non-finite box returns 0 faces.
  if (vertexArray) *vertexArray = t->Vertices();
  if (vertexCount) *vertexCount = t->VertexCount();
  // The stride is always three packed floats.
  if (vertexStrideInBytes) *vertexStrideInBytes = static_cast<int>(3 * sizeof(float));
  if (!FiniteArray(p0, 3) || !FiniteArray(p1, 3)) return 0;
  // The corners may come in either order: lo and hi take the per-axis min and max, so p0 = (1,0,5)
  // and p1 = (0,2,3) give lo (0,0,3) and hi (1,2,5).
  btVector3 lo = ToVector(p0), hi = ToVector(p0);
  lo.setMin(ToVector(p1));
  hi.setMax(ToVector(p1));
  // The number of faces written, and so the return value, is decided by FacesInBox within
  // maxFaceCount.
  return t->FacesInBox(lo, hi, indexList, maxFaceCount, faceAttribute);
}

GH_PHYSICS_EXPORT TNewtonSceneProxy* NewtonSceneCollisionCreateProxy(TNewtonCollision* scene,
                                                                     TNewtonCollision* collision) {
  auto* s = As<SceneCollision>(scene, kNewtonScene);
  Collision* member = Collision::FromHandle(collision);
  // A scene inside a scene could contain itself.
  if (!s || !member || member->Kind() == kNewtonScene) return nullptr;
  // The collision.h rule has each scene proxy hold one reference to its member.
  return s->CreateProxy(member);
}

GH_PHYSICS_EXPORT void NewtonSceneCollisionDestroyProxy(TNewtonCollision* scene, TNewtonSceneProxy* proxy) {
  auto* s = As<SceneCollision>(scene, kNewtonScene);
  SceneProxy* p = SceneProxy::FromHandle(proxy);
  // Nothing happens unless both the scene and the proxy resolve.
  if (s && p) s->DestroyProxy(p);
}

GH_PHYSICS_EXPORT void NewtonSceneCollisionOptimize(TNewtonCollision* scene) {
  if (auto* s = As<SceneCollision>(scene, kNewtonScene)) s->Optimize();
}

GH_PHYSICS_EXPORT void NewtonSceneProxySetMatrix(TNewtonSceneProxy* proxy, const float* matrix) {
  // The proxy leads to its own scene, so no scene handle is taken; checking the matrix is left to
  // SetProxyMatrix.
  if (SceneProxy* p = SceneProxy::FromHandle(proxy)) p->Scene()->SetProxyMatrix(p, matrix);
}

GH_PHYSICS_EXPORT void NewtonCollisionGetInfo(const TNewtonCollision* collision, NewtonCollisionInfo* info) {
  if (!info) return;
  // A null or stale handle resets the info to its default rather than leaving it untouched, so the
  // caller always reads a defined record.
  if (Collision* c = Collision::FromHandle(collision)) {
    c->FillInfo(*info);
  } else {
    *info = NewtonCollisionInfo();
  }
}

GH_PHYSICS_EXPORT void NewtonCollisionMakeUnique(const TNewtonWorld*, const TNewtonCollision*) {
  // Collisions are never shared behind the engine's back: each creation makes its own.
}

GH_PHYSICS_EXPORT void NewtonReleaseCollision(const TNewtonWorld*, const TNewtonCollision* collision) {
  // Drops one reference; the collision is freed only when its count reaches zero, and a handle
  // already freed is turned away by FromHandle.
  if (Collision* c = Collision::FromHandle(collision)) c->Release();
}
