#pragma once
// The physics library's side of an entity's body (newtonBody): the physics binding fills
// these in when the library loads; while one is unset the entity leaves its body alone.
namespace gh {

class TWorld;

struct BodyHooks {
  // NewtonBodySetMatrix / NewtonBodyGetMatrix with the sixteen floats of a matrix.
  void (*setMatrix)(void* body, const float* matrix) = nullptr;
  void (*getMatrix)(void* body, float* matrix) = nullptr;
  // Clears the body's user data and destroys it in the world's physics world.
  void (*destroyBody)(TWorld* world, void* body) = nullptr;
};

BodyHooks& SceneBodyHooks();

}  // namespace gh
