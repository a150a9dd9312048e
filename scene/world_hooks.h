#pragma once
// What the world passes ask of subsystems that are built apart from it: model collision
// scripts and moved meshes (the renderer's part is scene/render_boundary.h). Each subsystem fills in its entries at
// its start-up; while an entry is unset the world skips that part of its passes.
namespace gh {

class Object;
class TEntity;
class TVec3;
class TWorld;

struct WorldHooks {
  // ---- The world update ------------------------------------------------------------
  // Models (class code 4): whether the model's script handles collisions, and the
  // call of its "Collision" function with the other entity and the contact.
  int (*useCollisionScript)(TEntity* model) = nullptr;
  int (*runCollisionScript)(TEntity* model, TEntity* other, TVec3* position, TVec3* normal, TVec3* force,
                            float speed) = nullptr;

  // ---- The render pass ------------------------------------------------------------
  // Re-associates a moved mesh with the lights that reach it.
  int (*updateAffectedLights)(TEntity* mesh) = nullptr;
};

WorldHooks& TheWorldHooks();

}  // namespace gh
