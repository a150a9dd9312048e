#pragma once
// What the world passes ask of subsystems that are built apart from it: sound sources,
// vehicles, character controllers, particle emitters, model collision scripts, cameras,
// lights and moved meshes. Each subsystem fills in its entries at its start-up; while an
// entry is unset the world skips that part of its passes.
namespace gh {

class Object;
class TEntity;
class TVec3;
class TWorld;

struct WorldHooks {
  // ---- The world update ------------------------------------------------------------
  // One particle step of every emitter of the current world; once per physics step.
  int (*updateEmitters)() = nullptr;
  // Models (class code 4): whether the model's script handles collisions, and the
  // call of its "Collision" function with the other entity and the contact.
  int (*useCollisionScript)(TEntity* model) = nullptr;
  int (*runCollisionScript)(TEntity* model, TEntity* other, TVec3* position, TVec3* normal, TVec3* force,
                            float speed) = nullptr;

  // ---- The render pass ------------------------------------------------------------
  // The renderer start-up, run by every world construction (the GL part once per
  // process, once the window is open).
  int (*startRenderer)() = nullptr;
  // The light-volume meshes of the deferred light pass (once per process).
  int (*initQuerySurfaces)() = nullptr;
  // The renderer's shadow-quality setting, latched at the start of each render.
  int (*shadowQuality)() = nullptr;
  // Re-associates a moved mesh with the lights that reach it.
  int (*updateAffectedLights)(TEntity* mesh) = nullptr;
  // Whether an entity of the world's cameras list renders (a camera that is no light,
  // has a projection mode and is not hidden), and its render.
  int (*cameraRenders)(TEntity* camera) = nullptr;
  int (*renderCamera)(TEntity* camera) = nullptr;
  // The deferred light pass of the world into the render buffer.
  int (*renderLights)(TWorld* world, Object* buffer) = nullptr;
  // The size of the current render buffer, for the 2D state a render leaves behind.
  void (*currentBufferSize)(int* width, int* height) = nullptr;
};

WorldHooks& TheWorldHooks();

}  // namespace gh
