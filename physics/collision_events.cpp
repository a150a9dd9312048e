/*
 * Stores collision events in fixed per-slot arrays. RecordCollisionEvent appends one event, and
 * AddCollisionEvent records a contact once for each entity that WantsCollisionEvents accepts,
 * always in slot 0.
 */
#include "physics/collision_events.h"

#include "scene/asset_boundary.h"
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
    // A null vector leaves its three numbers from the slot's earlier event; the speed is always
    // written.
    if (position) d[i] = position[i];
    if (normal) d[3 + i] = normal[i];
    if (force) d[6 + i] = force[i];
  }
  d[9] = speed;
  ++n;
  return 1;
}

bool WantsCollisionEvents(TEntity* e) {
  // Only a model without a callback asks the asset boundary; other classes without a callback get
  // no events.
  if (e->CollisionCallback) return true;
  if (e->GetClass() != kClassModel) return false;
  return AssetBoundary::Get().UsesCollisionScript(e);
}

int AddCollisionEvent(TEntity* e0, TEntity* e1, const float* position, const float* normal, const float* force,
                      float speed) {
  if (!e0 || !e1) return 0;
  if (WantsCollisionEvents(e0)) RecordCollisionEvent(0, e0, e1, position, normal, force, speed);
  if (WantsCollisionEvents(e1)) RecordCollisionEvent(0, e1, e0, position, normal, force, speed);
  return 0;
}

}  // namespace gh
