#include "physics/collision_events.h"

#include "scene/entity.h"

namespace gh {

Ref<TEntity> collisionentities[kPhysicsThreadSlots][MaxCollisionEvents][2];
float collisiondata[kPhysicsThreadSlots][MaxCollisionEvents][kCollisionDataSize];
int collisioncount[kPhysicsThreadSlots];

int RecordCollisionEvent(int slot, TEntity* receiver, TEntity* other, const float* position, const float* normal,
                         const float* force, float speed) {
  if (slot < 0 || slot >= kPhysicsThreadSlots) return 0;
  int& n = collisioncount[slot];
  if (n >= MaxCollisionEvents) return 0;
  collisionentities[slot][n][0] = receiver;
  collisionentities[slot][n][1] = other;
  float* d = collisiondata[slot][n];
  for (int i = 0; i < 3; ++i) {
    d[i] = position[i];
    d[3 + i] = normal[i];
    d[6 + i] = force[i];
  }
  d[9] = speed;
  ++n;
  return 1;
}

}  // namespace gh
