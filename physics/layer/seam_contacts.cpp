#include "physics/layer/seam_contacts.h"

#include "physics/layer/triangle_contacts.h"


namespace gh::phys {
namespace {

constexpr btScalar kSeamDepth = btScalar(0.02);
// A point this close to a box's face lies on it.
constexpr btScalar kOnFace = btScalar(0.005);
// How far above and below the face the probe for a face that goes on reaches (Bullet's
// ray misses a box by a ray much shorter than this), and how far across the edge: beyond
// the rounding of a box's edges by its margin.
constexpr btScalar kProbe = btScalar(0.02);
constexpr btScalar kAcross = btScalar(0.05);
// What the probes of a body's seams reach beyond its box, with 5 cm and more to spare.
static_assert(kAcross + kProbe + btScalar(0.05) <= kSeamReach);
// The next face goes on level when within this of the face's plane (Bullet's ray finds a
// box's face to within a few millimetres).
constexpr btScalar kLevel = btScalar(0.005);

// A face's plane: normal . x = offset, the normal outward.
struct Face {
  btVector3 normal;
  btScalar offset;
};

// A contact's normal within this cosine of a face's pushes out of that face already.
// A ball's normal runs through its centre, and is the face's to the rounding wherever
// it touches the face: one turned by more than this met the rounded edge of the box.
constexpr btScalar kOutOfFace = btScalar(0.99);
constexpr btScalar kBallOutOfFace = btScalar(0.99999);

// Turns `face` toward `toward` (the contact's normal from the surface); false when
// that normal pushes out of the face already (within the cosine `outOf`), and nothing
// is to be done about it.
bool TurnedToward(Face& face, const btVector3& toward, btScalar outOf) {
  btScalar along = face.normal.dot(toward);
  if (along < 0) {
    face = {-face.normal, -face.offset};
    along = -along;  // the dot product of the turned normal, to the bit
  }
  return !(along > outOf);
}

// The faces of the surface's parts or triangles that the points of one manifold lie
// on. What does not change from point to point (the surface's place, a lone box's size)
// is found once per manifold: a body resting on a box has its points looked at every step.
class SurfaceFaces {
public:
  SurfaceFaces(const btCollisionObject& surface, const TriangleSurface* triangles)
      : triangles_(triangles), shape_(surface.getCollisionShape()), place_(surface.getWorldTransform()) {
    if (!triangles_ && !shape_->isCompound() && shape_->getShapeType() == BOX_SHAPE_PROXYTYPE) {
      half_ = static_cast<const btBoxShape*>(shape_)->getHalfExtentsWithMargin();
      onFace_ = half_ - btVector3(kOnFace, kOnFace, kOnFace);
    }
  }

  // The faces of the part or triangle `index` that `point` lies on, each turned toward
  // `toward`, leaving out those it pushes out of already: most points of a body resting
  // on a box lie on one face only, whose normal is the contact's.
  int At(int index, const btVector3& point, const btVector3& toward, btScalar outOf, Face out[3]) const {
    if (triangles_) {
      btVector3 corners[3];
      if (!triangles_->Corners(index, corners)) return 0;
      for (btVector3& c : corners) c = place_(c);
      const btVector3 normal = (corners[1] - corners[0]).cross(corners[2] - corners[0]);
      if (normal.length2() < btScalar(1e-12)) return 0;
      out[0] = {normal.normalized(), 0};
      out[0].offset = out[0].normal.dot(corners[0]);
      return TurnedToward(out[0], toward, outOf) ? 1 : 0;
    }
    if (!shape_->isCompound()) {
      if (shape_->getShapeType() != BOX_SHAPE_PROXYTYPE) return 0;
      return BoxFaces(place_, half_, onFace_, point, toward, outOf, out);
    }
    const auto* compound = static_cast<const btCompoundShape*>(shape_);
    if (index < 0 || index >= compound->getNumChildShapes()) return 0;
    const btCollisionShape* part = compound->getChildShape(index);
    if (part->getShapeType() != BOX_SHAPE_PROXYTYPE) return 0;
    const btVector3 half = static_cast<const btBoxShape*>(part)->getHalfExtentsWithMargin();
    return BoxFaces(place_ * compound->getChildTransform(index), half, half - btVector3(kOnFace, kOnFace, kOnFace),
                    point, toward, outOf, out);
  }

private:
  // onFace: how far from the centre along each axis a point lies on that axis's face.
  // A face's offset is found only for a face the contact does not push out of already.
  static int BoxFaces(const btTransform& place, const btVector3& half, const btVector3& onFace,
                      const btVector3& point, const btVector3& toward, btScalar outOf, Face out[3]) {
    const btVector3 local = place.invXform(point);
    int count = 0;
    for (int axis = 0; axis < 3; ++axis) {
      if (btFabs(local[axis]) < onFace[axis]) continue;
      const btVector3 normal = place.getBasis().getColumn(axis) * (local[axis] < 0 ? btScalar(-1) : btScalar(1));
      const btScalar along = normal.dot(toward);
      // The turned face's dot product is -along to the bit: the normal pushes out of it.
      if ((along < 0 ? -along : along) > outOf) continue;
      Face& face = out[count++];
      face = {normal, normal.dot(place.getOrigin()) + half[axis]};
      if (along < 0) face = {-face.normal, -face.offset};
    }
    return count;
  }

  const TriangleSurface* triangles_;
  const btCollisionShape* shape_;
  btTransform place_;
  btVector3 half_{0, 0, 0};
  btVector3 onFace_{0, 0, 0};
};

// The nearest static body's face a short ray meets, other than the two of the contact.
class Probe : public btCollisionWorld::ClosestRayResultCallback {
public:
  Probe(const btVector3& from, const btVector3& to, const btCollisionObject* a, const btCollisionObject* b)
      : ClosestRayResultCallback(from, to), a_(a), b_(b) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    return object != a_ && object != b_ && object->isStaticObject();
  }

private:
  const btCollisionObject* a_;
  const btCollisionObject* b_;
};

// Whether the body's part at `index` is a ball, and where its centre lies.
bool BallCentre(const btCollisionObject& body, int index, btVector3& centre) {
  const btCollisionShape* shape = body.getCollisionShape();
  btTransform place = body.getWorldTransform();
  if (shape->isCompound()) {
    const auto* compound = static_cast<const btCompoundShape*>(shape);
    if (index < 0 || index >= compound->getNumChildShapes()) return false;
    place = place * compound->getChildTransform(index);
    shape = compound->getChildShape(index);
  }
  if (shape->getShapeType() != SPHERE_SHAPE_PROXYTYPE) return false;
  centre = place.getOrigin();
  return true;
}

}  // namespace

void SmoothSeams(btPersistentManifold& manifold, const btCollisionObject& surface, const TriangleSurface* triangles,
                 const btCollisionWorld& world) {
  const bool first = manifold.getBody0() == &surface;
  const btCollisionObject* other = first ? manifold.getBody1() : manifold.getBody0();
  const SurfaceFaces faceOf(surface, triangles);
  for (int i = 0; i < manifold.getNumContacts(); ++i) {
    btManifoldPoint& p = manifold.getContactPoint(i);
    // From the surface toward the other body, and the contact's two ends.
    const btVector3 normal = first ? -p.m_normalWorldOnB : p.m_normalWorldOnB;
    const btVector3& onSurface = first ? p.m_positionWorldOnA : p.m_positionWorldOnB;
    const btVector3& onOther = first ? p.m_positionWorldOnB : p.m_positionWorldOnA;
    Face faces[3];
    btVector3 centre(0, 0, 0);
    const bool ball = BallCentre(*other, first ? p.m_index1 : p.m_index0, centre);
    const int count = faceOf.At(first ? p.m_index0 : p.m_index1, onSurface, normal,
                                ball ? kBallOutOfFace : kOutOfFace, faces);
    for (int f = 0; f < count; ++f) {
      const Face& face = faces[f];
      // How far the other body's point lies below the face: a point above it is held by
      // the face across the edge as well.
      const btScalar dip = face.offset - face.normal.dot(onOther);
      if (dip > kSeamDepth) continue;
      // Across the edge, level with the face: another static body's face goes on there.
      btVector3 across = normal - face.normal * normal.dot(face.normal);
      if (across.length2() < btScalar(1e-6)) continue;
      across.normalize();
      const btVector3 edge = onSurface - face.normal * (face.normal.dot(onSurface) - face.offset);
      const btVector3 beyond = edge + across * kAcross;
      Probe probe(beyond + face.normal * kProbe, beyond - face.normal * kProbe, &surface, other);
      world.rayTest(probe.m_rayFromWorld, probe.m_rayToWorld, probe);
      if (!probe.hasHit() || probe.m_hitNormalWorld.dot(face.normal) < btScalar(0.98) ||
          btFabs(face.normal.dot(probe.m_hitPointWorld) - face.offset) > kLevel)
        continue;
      // Pushed out of the face, not off its edge. A ball is pushed under its centre: at
      // the point found on the edge, off to one side, the push would meet its spinning
      // surface coming in as fast as it rolls and throw it up.
      btVector3 touching = onOther;
      if (ball) {
        touching = centre + face.normal * face.normal.dot(onOther - centre);
        (first ? p.m_positionWorldOnB : p.m_positionWorldOnA) = touching;
        (first ? p.m_localPointB : p.m_localPointA) = other->getWorldTransform().invXform(touching);
      }
      const btVector3 onFace = touching + face.normal * dip;
      (first ? p.m_positionWorldOnA : p.m_positionWorldOnB) = onFace;
      (first ? p.m_localPointA : p.m_localPointB) = surface.getWorldTransform().invXform(onFace);
      p.m_normalWorldOnB = first ? -face.normal : face.normal;
      p.m_distance1 = -dip;
      break;
    }
  }
}

}  // namespace gh::phys
