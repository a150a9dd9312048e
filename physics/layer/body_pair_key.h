#pragma once
// What the near callback asks of a body for every pair its box is in, touching or not,
// kept in the body's Bullet body: in its user indices, beside the user pointer that the
// callback reads anyway and on the cache line Bullet's own pair test has just read. The
// engine's body, elsewhere in memory, is then read only for pairs that have contacts (a
// settling pile keeps about as many pairs whose boxes overlap without touching).
#include "physics/layer/layer_common.h"

namespace gh::phys {

class BodyPairKey {
public:
  enum Flag : int {
    kDead = 1,      // destroyed, waiting to be freed
    kSurface = 2,   // stands on the triangles of a mesh or height field (Body::Surface)
    kMoving = 4,    // its points may move in the step under way (Body::reach > 0)
    kRecorded = 8,  // its pairs are judged from its pair record of the epoch Epoch()
    // A static body: whether another static body lies within reach of its seams'
    // probes is known, and whether one does (seam_neighbours.h).
    kSeamsKnown = 16,
    kSeamNeighbour = 32,
  };

  // Bullet starts the indices at -1.
  static void Clear(btCollisionObject& object) {
    object.setUserIndex(0);
    object.setUserIndex2(0);
    object.setUserIndex3(0);
  }
  static int Flags(const btCollisionObject& object) { return object.getUserIndex(); }
  static void Set(btCollisionObject& object, Flag flag, bool on) {
    const int flags = object.getUserIndex();
    object.setUserIndex(on ? flags | flag : flags & ~flag);
  }

  // The epoch of the world's pair records (body_pair_records.h) when the body's record
  // was last asked for (0: never), and the collision type that record gave.
  static unsigned Epoch(const btCollisionObject& object) { return static_cast<unsigned>(object.getUserIndex3()); }
  static int CollisionType(const btCollisionObject& object) { return object.getUserIndex2(); }
  static void SetRecord(btCollisionObject& object, unsigned epoch, bool recorded, int collisionType) {
    object.setUserIndex3(static_cast<int>(epoch));
    object.setUserIndex2(collisionType);
    Set(object, kRecorded, recorded);
  }
};

}  // namespace gh::phys
