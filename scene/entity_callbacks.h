#pragma once
// The native callbacks an entity can carry, registered by id with TEntity::SetCallback.
// Each is called with the entity first.
#include <string>

namespace gh {

class CullCamera;
class Object;
class TEntity;
class TVec3;

// Free (id 1), UpdateMatrix (2), Update (8), UpdatePhysics (10), Hide and Show (no id).
using EntityCallback = int (*)(TEntity* entity);
// Collision (3): the other entity, the contact position, normal and force, and the speed.
using EntityCollisionCallback = int (*)(TEntity* entity, TEntity* other, TVec3* position, TVec3* normal, TVec3* force,
                                        float speed);
// MessageReceive (9).
using EntityMessageCallback = int (*)(TEntity* entity, const std::string& message, Object* extra);
// Draw (11) and DrawEach (12), with the camera being drawn for.
using EntityDrawCallback = int (*)(TEntity* entity, CullCamera* camera);

// SetCallback takes any of these; the id says which one it is.
using AnyEntityCallback = void (*)();
template <class F>
AnyEntityCallback AsEntityCallback(F function) {
  return reinterpret_cast<AnyEntityCallback>(function);
}

enum EntityCallbackId {
  kFreeCallback = 1,
  kUpdateMatrixCallback = 2,
  kCollisionCallback = 3,
  kUpdateCallback = 8,
  kMessageReceiveCallback = 9,
  kUpdatePhysicsCallback = 10,
  kDrawCallback = 11,
  kDrawEachCallback = 12,
};

}  // namespace gh
