#pragma once
// A collision: shared, reference-counted geometry that bodies, compounds and scene
// proxies are made of. Collisions do not belong to a world: the world argument of the
// create and release entry points is accepted and ignored.
//
// Each collision has its own frame; an offset matrix places that frame in "collision
// space", the space in which the engine sees the collision (inertia origin, ray casts,
// polygons). Bullet shapes are built in the collision's own frame.
#include <cstddef>
#include <memory>
#include <vector>

#include "physics/layer/layer_common.h"
#include "physics/layer/mass_properties.h"
#include "physics/layer/triangle_contacts.h"

namespace gh::phys {

class ByteWriter;

// Receives polygons in world space (or whatever space the caller's placement gives).
class PolygonVisitor {
public:
  virtual ~PolygonVisitor() = default;
  virtual void Polygon(int count, const btVector3* vertices, int faceId) = 0;
};

class Collision : public TNewtonCollision {
public:
  Collision(NewtonCollisionKind kind, int shapeId, const float* offset);
  virtual ~Collision();
  Collision(const Collision&) = delete;
  Collision& operator=(const Collision&) = delete;

  NewtonCollisionKind Kind() const { return kind_; }
  int ShapeId() const { return shapeId_; }
  const btTransform& Offset() const { return offset_; }
  bool HasOffset() const { return hasOffset_; }

  // The Bullet shape in the collision's own frame.
  virtual btCollisionShape* Shape() = 0;
  // Convex kinds can be cast and float.
  virtual bool IsConvex() const { return false; }
  // Tree, height field and scene: static bodies only.
  virtual bool IsStaticOnly() const { return false; }
  // Unit-mass properties in the collision's own frame.
  virtual MassProperties LocalMass() const { return MassProperties(); }
  // Unit-mass properties in collision space (offset applied).
  MassProperties Mass() const;
  // Every face of the shape, with `placement` applied to the collision's own frame
  // (the caller composes the offset in).
  virtual void ForEachPolygon(const btTransform& placement, PolygonVisitor& visitor) const = 0;
  // The id that a ray, cast or contact on this collision reports: the face attribute of
  // the triangle for meshes and height fields, else the shape id.
  virtual int HitId(int partId, int triangleIndex) const;
  // The triangles of a mesh or height field, by the index its contacts report; null
  // for other kinds.
  virtual const TriangleSurface* Triangles() const { return nullptr; }
  int HitId(const btCollisionWorld::LocalShapeInfo* info) const {
    return HitId(info ? info->m_shapePart : -1, info ? info->m_triangleIndex : -1);
  }
  // A new Bullet shape of this collision with `scale` applied along its own axes.
  virtual std::unique_ptr<btCollisionShape> MakeScaled(const btVector3& scale) const = 0;
  // The kind-specific part of the serialized record.
  virtual void WritePayload(ByteWriter& out) const = 0;
  virtual void FillInfo(NewtonCollisionInfo& info) const;

  // Reference count: the creator holds one; each body, compound member and scene proxy
  // holds one. The collision is freed when the last goes.
  void Retain() { ++refs_; }
  void Release();
  int RefCount() const { return refs_; }

  // Bodies built on this collision, told when the Bullet shape changes.
  void AddUser(Body* body);
  void RemoveUser(Body* body);
  // A kind that replaces its Bullet shape calls this afterwards.
  void ShapeChanged();
  // A kind whose Bullet shape grew, shrank or moved inside calls this afterwards.
  void BoundsChanged();

  // Whether a handle from the engine is a live collision: a stale or doubly released
  // handle is ignored instead of freeing memory twice. Every collision lives in a slot
  // of collision_slots.h, which answers this without a lock or a lookup table.
  static Collision* FromHandle(const TNewtonCollision* handle);
  static void* operator new(std::size_t bytes);
  static void operator delete(void* object) noexcept;

protected:
  // Keeps a replaced Bullet shape alive: compounds and proxies may still point at it.
  void Retire(std::unique_ptr<btCollisionShape> shape);

private:
  NewtonCollisionKind kind_;
  int shapeId_;
  bool hasOffset_ = false;
  btTransform offset_;
  int refs_ = 1;
  // Most collisions have one body: it is kept here, the list holds the others.
  Body* firstUser_ = nullptr;
  std::vector<Body*> moreUsers_;
  std::vector<std::unique_ptr<btCollisionShape>> retired_;
};

// A compound that owns its child shapes (scaled copies made for it alone).
class OwningCompoundShape : public btCompoundShape {
public:
  using btCompoundShape::btCompoundShape;
  void AddOwnedChild(const btTransform& placement, std::unique_ptr<btCollisionShape> child) {
    addChildShape(placement, child.get());
    owned_.push_back(std::move(child));
  }

private:
  std::vector<std::unique_ptr<btCollisionShape>> owned_;
};

// Sends every face of a polyhedron, placed, to the visitor.
void EmitPolyhedron(const ConvexPolyhedron& poly, const btTransform& placement, int faceId, PolygonVisitor& visitor);

// Bullet's default collision margin, kept inside primitive shapes.
constexpr btScalar kDefaultMargin = btScalar(0.04);

}  // namespace gh::phys
