#pragma once
// The points of a flat end lying on a face, or of a cylinder's rim leaning over one
// (round_side_contacts.cpp), kept from the step that clipped the end to the face. While the round part lies within a hair of where it
// lay on the other part then, the same points hold it: the manifold refreshes them as
// Bullet's persistent manifold does (each point carried by its own body, its depth taken
// anew along the face's normal, turned with the face), and a point that slid or
// separated beyond the breaking threshold is dropped. A pose changed beyond the hair, or
// a point lost, has the end clipped anew. Clipping costs a closest-point search, the
// end's and the face's outlines and the clip: a cylinder resting on its end paid it
// every step.
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>

namespace gh::phys {

class KeptEndPoints {
public:
  // Keeps the manifold's points, just clipped, for the round part placed at `round` on
  // the other at `other` (the parts' places); `face` is the body holding the face and
  // `lever` the round part's reach from its place (its angular motion disc).
  void Keep(const btPersistentManifold& manifold, const btTransform& round, const btTransform& other,
            const btCollisionObject& face, btScalar lever);
  // Refreshes the kept points where the round part lies within a hair of where they were
  // clipped; false where they must be clipped anew (nothing kept, the pose changed, or a
  // point dropped now or since).
  bool Refresh(btPersistentManifold& manifold, btManifoldResult& out, const btTransform& round,
               const btTransform& other, const btCollisionObject& face);
  void Forget() { points_ = 0; }
  // The normal impulse the kept points carried last step; 0 where none are kept.
  btScalar Load(const btPersistentManifold& manifold) const;
  // An end that slid or turned beyond the hair is clipped anew, and its new points lie
  // away from the kept ones (another vertex of the clipped outline, beyond the reach at
  // which the manifold matches points): they would start with no impulse, and a pile
  // resting on that end would lose its warm start at that level and sink. The points
  // without an impulse share the part of `load` the points carried over do not hold.
  static void HandOn(btPersistentManifold& manifold, btScalar load);

private:
  // The round part's place in the other's frame at the clip, kept small: the pair's
  // algorithm lies in the dispatcher's pool.
  btQuaternion turn_;
  btVector3 shift_;
  btVector3 normalOnFace_;  // the manifold's normal in the face body's frame
  btScalar lever_ = 0;
  int points_ = 0;  // the manifold's points after the clip; 0 where none are kept
};

}  // namespace gh::phys
