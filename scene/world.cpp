#include "scene/world.h"

#include "foundation/engine_globals.h"
#include "math/tvec.h"
#include "scene/entity.h"
#include "scene/group.h"
#include "scene/octree.h"
#include "scene/physics_boundary.h"
#include "scene/render_boundary.h"
#include "scene/script_boundary.h"

namespace gh {

TWorld::TWorld() {
  CreateSceneLists();
  gravity = New<TVec3>(Vec3f{0.0f, -9.81f, 0.0f});
  AmbientLight = New<TVec3>(Vec3f{0.5f, 0.5f, 0.5f});
  Ref<TWorld> previous = currentworld;
  currentworld = this;
  // A world made without the physics library (a script's NewTWorld before any
  // CreateWorld) has no physics world; its bodies get no library bodies.
  PhysicsBoundary::Get().CreateWorld(this);
  // A first octree over the default extent; the physics world takes the same box.
  SetSize(Vec3f{2048, 2048, 2048});
  try {
    initRender();
  } catch (...) {
    // This world never finishes: the entities the renderer's start-up made in it and
    // its physics world go with it (nothing may keep the half-made world), and the
    // world that was current stays current.
    Clear();
    TakeApart();
    currentworld = previous;
    throw;
  }
  RenderBoundary::Get().InitQuerySurfaces();
  // A start-folder script may have created a world of its own; the world being
  // constructed is the current one when construction ends.
  currentworld = this;
  // The root group is made without a parent even if a start script left another
  // world's root in reach.
  root = New<TGroup>();
  root->isRoot = 1;
  if (octree) octree->Free();
  octree = TOctreeNode::Create(2048, 8);
}

TWorld::~TWorld() { TakeApart(); }

void TWorld::TakeApart() {
  // The octree's nodes and entries point at each other; take it apart.
  if (octree) octree->Free();
  octree = nullptr;
  PhysicsBoundary::Get().DestroyWorld(this);
  newtonWorld = nullptr;
}

int TWorld::initRender() {
  // The renderer builds above the scene graph; it runs the start-folder scripts last,
  // so the global Lua state is made first.
  ScriptBoundary::Get().Start();
  return RenderBoundary::Get().StartRenderer();
}

int TWorld::Free() {
  // Inside this world's own update or render the lists it walks must stay: the world is
  // freed when that ends.
  if (Busy()) {
    freeRequested_ = true;
    return 0;
  }
  Ref<TWorld> keep(this);
  Clear();
  if (currentworld.get() == this) currentworld = nullptr;
  return 0;
}

void TWorld::RunDeferredRequests() {
  const bool freeIt = freeRequested_, clearIt = clearRequested_;
  freeRequested_ = clearRequested_ = false;
  if (freeIt) {
    Free();
  } else if (clearIt) {
    Clear();
  }
}

int TWorld::GetRenderTicks() { return renderticks; }

int TWorld::SetGravity(TVec3* v) {
  if (!v) ScriptInputError("SetGravity: the vector is Null");
  return SetGravityf(v->x, v->y, v->z);
}

int TWorld::SetGravityf(float x, float y, float z) {
  gravity->Set(Vec3f{x, y, z});
  return 0;
}

int TWorld::ResetPhysics() {
  PhysicsBoundary::Get().ResetWorld(this);
  return 0;
}

int TWorld::PausePhysics(int flag) {
  physicsPaused = flag;
  return 0;
}

int TWorld::ResumePhysics() {
  physicsPaused = 0;
  return 0;
}

int TWorld::RenderLights(Object* buffer) { return RenderBoundary::Get().RenderLights(this, buffer); }

}  // namespace gh
