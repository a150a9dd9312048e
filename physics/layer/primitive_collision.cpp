/*
 * Builds the Bullet convex shape for each Newton primitive kind from its sanitized size and gets
 * it through SharedShape under a key of kind and size, with Build as the maker. Size x is the
 * radius and size y the height of cones, capsules and cylinders, whose X-axis Bullet variants lay
 * that axis along local x. The class also gives unit-mass mass properties, a lazily built
 * polyhedron for polygon visits, and the size as payload and info.
 */
#include "physics/layer/primitive_collision.h"

#include <BulletCollision/CollisionShapes/btMultiSphereShape.h>

#include <algorithm>

#include "physics/layer/byte_stream.h"
#include "physics/layer/shared_shapes.h"

namespace gh::phys {
namespace {

constexpr btScalar kPi = SIMD_PI;

// The tolerance is relative to x, so (1, 1.0000005, 1) counts as uniform and takes the plain
// sphere.
bool Uniform(const btVector3& v) {
  const btScalar tolerance = v.x() * btScalar(1e-6);
  return btFabs(v.x() - v.y()) <= tolerance && btFabs(v.x() - v.z()) <= tolerance;
}

// A sphere shape takes one radius, so unequal radii become a one-ball multisphere of radius 1
// scaled by the radii.
std::unique_ptr<btConvexShape> Ellipsoid(const btVector3& radii) {
  if (Uniform(radii)) return std::make_unique<btSphereShape>(radii.x());
  const btVector3 centre(0, 0, 0);
  const btScalar one = 1;
  auto shape = std::make_unique<btMultiSphereShape>(&centre, &one, 1);
  shape->setLocalScaling(radii);
  return shape;
}

}  // namespace

PrimitiveCollision::PrimitiveCollision(NewtonCollisionKind kind, const btVector3& size, int shapeId,
                                       const float* offset)
    : Collision(kind, shapeId, offset),
      size_(SanitizeSize(size.x()), SanitizeSize(size.y()), SanitizeSize(size.z())) {
  shape_ = SharedShape(MakeSharedShapeKey(kind, size_), [this] { return Build(); });
}

std::unique_ptr<btConvexShape> PrimitiveCollision::Build() const {
  const btScalar r = size_.x(), h = size_.y();
  switch (Kind()) {
    case kNewtonBox: {
      const btVector3 half = size_ * btScalar(0.5);
      auto box = std::make_unique<btBoxShape>(half);
      // The margin lies inside the box; keep it small against thin boxes.
      box->setMargin(std::min(kDefaultMargin, half[half.minAxis()] * btScalar(0.2)));
      return box;
    }
    case kNewtonSphere: return Ellipsoid(size_);
    case kNewtonCone: {
      // Bullet rounds a cone by its margin outside: shrink it by as much.
      const btScalar m = std::min(btScalar(0.02), btScalar(0.1) * std::min(r, h));
      auto cone = std::make_unique<btConeShapeX>(std::max(r - m, kMinSize), std::max(h - 2 * m, kMinSize));
      cone->setMargin(m);
      return cone;
    }
    // Bullet's capsule height leaves out the caps: h = 1 and r = 0.3 give 0.4, and it is clamped
    // to 0 when h < 2r.
    case kNewtonCapsule: return std::make_unique<btCapsuleShapeX>(r, std::max(h - 2 * r, btScalar(0)));
    case kNewtonCylinder: {
      auto cylinder = std::make_unique<btCylinderShapeX>(btVector3(h / 2, r, r));
      cylinder->setMargin(std::min(kDefaultMargin, btScalar(0.2) * std::min(r, h / 2)));
      return cylinder;
    }
    case kNewtonChamferCylinder: {
      // A margin of half the thickness rounds the whole rim.
      auto disc = std::make_unique<btCylinderShapeX>(btVector3(h / 2, r, r));
      // The 0.999 keeps the margin just under the smaller of half the thickness and the radius.
      disc->setMargin(btScalar(0.999) * std::min(h / 2, r));
      return disc;
    }
    default: return std::make_unique<btSphereShape>(kMinSize);
  }
}

std::unique_ptr<btCollisionShape> PrimitiveCollision::MakeScaled(const btVector3& scale) const {
  // A sphere is rebuilt from its scaled radii, so non-uniform scaling gives an ellipsoid;
  // absolute() drops mirroring signs.
  if (Kind() == kNewtonSphere) return Ellipsoid(size_ * scale.absolute());
  std::unique_ptr<btConvexShape> shape = Build();
  shape->setLocalScaling(scale.absolute());
  return shape;
}

// Volume, centre and inertia per unit mass about the centre, with the primitive's axis along x.
MassProperties PrimitiveCollision::LocalMass() const {
  MassProperties m;
  btScalar ix = 0, iy = 0, iz = 0;
  const btScalar r = size_.x(), h = size_.y(), r2 = r * r, h2 = h * h;
  switch (Kind()) {
    case kNewtonBox: {
      const btVector3 s2 = size_ * size_;
      m.volume = size_.x() * size_.y() * size_.z();
      ix = (s2.y() + s2.z()) / 12;
      iy = (s2.x() + s2.z()) / 12;
      iz = (s2.x() + s2.y()) / 12;
      break;
    }
    case kNewtonSphere: {
      const btVector3 s2 = size_ * size_;
      m.volume = btScalar(4.0 / 3.0) * kPi * size_.x() * size_.y() * size_.z();
      ix = (s2.y() + s2.z()) / 5;
      iy = (s2.x() + s2.z()) / 5;
      iz = (s2.x() + s2.y()) / 5;
      break;
    }
    case kNewtonCone:
      m.volume = kPi * r2 * h / 3;
      m.centre = btVector3(-h / 4, 0, 0);  // a quarter of the height above the base
      ix = btScalar(0.3) * r2;
      iy = iz = btScalar(0.15) * r2 + btScalar(0.0375) * h2;
      break;
    case kNewtonCapsule: {
      const btScalar l = std::max(h - 2 * r, btScalar(0));
      const btScalar vc = kPi * r2 * l, vs = btScalar(4.0 / 3.0) * kPi * r2 * r;
      m.volume = vc + vs;
      // Mass is split by volume share; each cap's term is shifted by half the cylinder length plus
      // 3r/8, its hemisphere's centroid.
      const btScalar mc = vc / m.volume, ms = vs / m.volume;
      ix = mc * r2 / 2 + ms * btScalar(0.4) * r2;
      iy = iz = mc * (l * l / 12 + r2 / 4) + ms * (btScalar(0.4) * r2 + l * l / 4 + btScalar(0.375) * l * r);
      break;
    }
    case kNewtonChamferCylinder: {
      // A flat disc swept by a ball: Steiner's formula for the volume, a plain
      // cylinder's inertia.
      const btScalar b = std::min(h / 2, r), a = r - b;
      m.volume = 2 * kPi * a * a * b + kPi * kPi * a * b * b + btScalar(4.0 / 3.0) * kPi * b * b * b;
      ix = r2 / 2;
      iy = iz = (3 * r2 + h2) / 12;
      break;
    }
    case kNewtonCylinder:
      m.volume = kPi * r2 * h;
      ix = r2 / 2;
      iy = iz = (3 * r2 + h2) / 12;
      break;
    default: break;
  }
  m.inertia = btMatrix3x3(ix, 0, 0, 0, iy, 0, 0, 0, iz);
  return m;
}

const ConvexPolyhedron& PrimitiveCollision::Polyhedron() const {
  // Built on the first call and kept: a box from its eight exact corners, any other kind sampled
  // from the shared shape.
  if (polyhedron_.Empty()) {
    if (Kind() == kNewtonBox) {
      const btVector3 h = size_ * btScalar(0.5);
      btVector3 corners[8];
      for (int i = 0; i < 8; ++i) {
        // Bits 1, 2 and 4 of i pick the sign on x, y and z: i = 5 gives (+x, -y, +z).
        corners[i] = btVector3(i & 1 ? h.x() : -h.x(), i & 2 ? h.y() : -h.y(), i & 4 ? h.z() : -h.z());
      }
      polyhedron_ = ConvexPolyhedron::Hull(corners, 8);
    } else {
      polyhedron_ = ConvexPolyhedron::Sampled(*shape_);
    }
  }
  return polyhedron_;
}

void PrimitiveCollision::ForEachPolygon(const btTransform& placement, PolygonVisitor& visitor) const {
  EmitPolyhedron(Polyhedron(), placement, ShapeId(), visitor);
}

void PrimitiveCollision::WritePayload(ByteWriter& out) const { out.Vector(size_); }

void PrimitiveCollision::FillInfo(NewtonCollisionInfo& info) const {
  Collision::FillInfo(info);
  FromVector(size_, info.size);
}

// The scale is ignored, because the shape is always empty.
std::unique_ptr<btCollisionShape> NullCollision::MakeScaled(const btVector3&) const {
  return std::make_unique<btEmptyShape>();
}

}  // namespace gh::phys
