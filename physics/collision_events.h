#pragma once
// The collision-event store: what the contact callbacks (and the character controller
// and the tires) record during the physics steps of a world update, per physics thread
// slot, for the update to dispatch to collision callbacks and model scripts after the
// steps. Each slot holds at most MaxCollisionEvents; further events of that slot are
// dropped until the update empties it.
#include "platform/object.h"
#include "scene/physics_thread_slots.h"

namespace gh {

class TEntity;

inline constexpr int MaxCollisionEvents = 1000;

// One event's numbers: position (0-2), normal (3-5) and force (6-8) in world space,
// and the speed along the normal (9).
inline constexpr int kCollisionDataSize = 10;

extern Ref<TEntity> collisionentities[kPhysicsThreadSlots][MaxCollisionEvents][2];
extern float collisiondata[kPhysicsThreadSlots][MaxCollisionEvents][kCollisionDataSize];
extern int collisioncount[kPhysicsThreadSlots];

// Appends an event for receiver in the slot: 1 when stored, 0 when the slot is full or
// is no slot.
int RecordCollisionEvent(int slot, TEntity* receiver, TEntity* other, const float* position, const float* normal,
                         const float* force, float speed);

// Whether an entity receives collision events: it has a collision callback, or it is a
// model whose script handles collisions.
bool WantsCollisionEvents(TEntity* entity);

// The events of a contact that the character controller or a tire finds itself, in
// slot 0: one for each of e0 and e1 that wants events, itself the receiver. Vectors not
// given (null) leave their numbers in the slot as they were.
int AddCollisionEvent(TEntity* e0, TEntity* e1, const float* position, const float* normal, const float* force,
                      float speed);

}  // namespace gh
