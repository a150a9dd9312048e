// Buoyancy: the fluid pushes a body up by the weight of the fluid its convex parts
// displace, at the centre of the displaced volume, and drags it in proportion to the
// part of it that is under the surface. Concave collisions float on nothing.
#include "physics/layer/body.h"
#include "physics/layer/collision.h"
#include "physics/layer/compound_collision.h"

namespace gh::phys {
namespace {

// The volume of a convex solid and of its part below a plane, from its faces.
class Displacement : public PolygonVisitor {
public:
  Displacement(const btVector3& normal, btScalar w) : normal_(normal), w_(w), apex_(-normal * w) {}

  void Polygon(int count, const btVector3* v, int) override {
    // Every face is a fan of tetrahedra to a point on the surface: the surface's own cap
    // then adds nothing, and the submerged part needs no cap of its own.
    for (int i = 1; i + 1 < count; ++i) Add(v[0], v[i], v[i + 1], total_, ignored_);
    clipped_.clear();
    for (int i = 0; i < count; ++i) {
      const btVector3& a = v[i];
      const btVector3& b = v[(i + 1) % count];
      const btScalar da = Depth(a), db = Depth(b);
      if (da < 0) clipped_.push_back(a);
      if ((da < 0) != (db < 0)) clipped_.push_back(a + (b - a) * (da / (da - db)));
    }
    for (size_t i = 1; i + 1 < clipped_.size(); ++i) Add(clipped_[0], clipped_[i], clipped_[i + 1], under_, moment_);
  }

  btScalar Total() const { return btFabs(total_); }
  btScalar Under() const { return btFabs(under_); }
  btVector3 Centre() const { return under_ != 0 ? moment_ / under_ : apex_; }

private:
  btScalar Depth(const btVector3& p) const { return normal_.dot(p) + w_; }
  void Add(const btVector3& a, const btVector3& b, const btVector3& c, btScalar& volume, btVector3& moment) {
    const btScalar v = (a - apex_).dot((b - apex_).cross(c - apex_)) / 6;
    volume += v;
    moment += (a + b + c + apex_) * (v / 4);
  }

  btVector3 normal_;
  btScalar w_;
  btVector3 apex_;
  btScalar total_ = 0, under_ = 0;
  btVector3 moment_ = btVector3(0, 0, 0), ignored_ = btVector3(0, 0, 0);
  std::vector<btVector3> clipped_;
};

// The convex parts of a collision, placed in world space.
void Displace(const Collision& c, const btTransform& placement, Displacement& d) {
  if (c.IsConvex()) {
    c.ForEachPolygon(placement * c.Offset(), d);
  } else if (c.Kind() == kNewtonCompound) {
    for (Collision* member : static_cast<const CompoundCollision&>(c).Members()) Displace(*member, placement, d);
  }
}

}  // namespace

void AddBuoyancy(Body& body, btScalar density, btScalar linearViscosity, btScalar angularViscosity,
                 const btVector3& gravity, NewtonBuoyancyPlaneCallback planeCallback, void* context) {
  if (!planeCallback || !body.IsDynamic()) return;
  float matrix[16], plane[4] = {0, 0, 0, 0};
  const btTransform origin = body.Matrix();
  FromTransform(origin, matrix);
  if (!planeCallback(body.GetCollision()->ShapeId(), context, matrix, plane) || !FiniteArray(plane, 4)) return;
  btVector3 normal(plane[0], plane[1], plane[2]);
  const btScalar length = normal.length();
  if (length < SIMD_EPSILON) return;
  normal /= length;
  Displacement d(normal, plane[3] / length);
  Displace(*body.GetCollision(), origin, d);
  if (d.Under() <= 0 || d.Total() <= 0) return;
  btRigidBody& rigid = body.Rigid();
  const btVector3 lift = -gravity * (density * d.Under());
  rigid.applyForce(lift, d.Centre() - rigid.getCenterOfMassPosition());
  const btScalar wet = d.Under() / d.Total();
  rigid.applyCentralForce(-rigid.getLinearVelocity() * (linearViscosity * body.Mass() * wet));
  const btMatrix3x3& r = rigid.getWorldTransform().getBasis();
  const btMatrix3x3 inertia = r.scaled(body.Inertia()) * r.transpose();
  rigid.applyTorque(-(inertia * rigid.getAngularVelocity()) * (angularViscosity * wet));
}

}  // namespace gh::phys
