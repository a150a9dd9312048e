// TWorld::Update: one world update. Physics advances in fixed 1/60 s steps (a step of
// exactly 1 is one physics step; any other step feeds an accumulator whose whole part
// gives the steps), each step running the update-physics callbacks, vehicles,
// controllers, the library step and the physics hooks; then come body synchronisation,
// the model and world hooks, collision dispatch, sound sources, particles, timed
// messages and, last, the update callbacks.
#include <cmath>
#include <limits>

#include "foundation/engine_globals.h"
#include "math/degrees.h"
#include "math/tvec.h"
#include "physics/body.h"
#include "physics/collision_events.h"
#include "physics/physics_library.h"
#include "platform/clock.h"
#include "platform/engine_error.h"
#include "scene/entity.h"
#include "scene/entity_message.h"
#include "scene/world.h"
#include "scene/world_hooks.h"
#include "script/lua_state.h"

namespace gh {

// The physics step handed to the library: 1/60 s in single precision.
static constexpr float kPhysicsTimeStep = 1.0f / 60.0f;

TWorld* TWorld::steppingworld = nullptr;

int PhysicsStepsFor(float& step, float& accumulator) {
  // A step that is no number moves nothing, and the accumulator stays a number.
  if (!std::isfinite(step)) step = 0;
  if (step == 1.0f) return 1;
  step += accumulator;
  const double whole = std::floor(static_cast<double>(step));
  accumulator = static_cast<float>(static_cast<double>(step) - whole);
  // A whole part beyond the int range is clamped; only the fraction is carried.
  if (whole > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (whole < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(whole);
}

namespace {

// Calls a global hook function with the world as its one argument; a missing global,
// or one that is no function, is skipped.
void CallWorldHook(const char* name, TWorld* world) {
  TLuaState* s = GlobalLuaState.get();
  if (!s) return;
  const int top = s->StackSize();
  if (s->SetFunction(name)) {
    s->PushObject(world);
    s->Invoke(1, 0);
  }
  s->SetStackSize(top);
}

// Calls function on the model's script object (objecttable[model]) with the object as
// self. Not succeeding: no table, no script object, no such function, or a Lua error.
bool CallModelScript(TEntity* model, const char* function) {
  TLuaState* s = GlobalLuaState.get();
  if (!s) return false;
  lua_State* L = s->L;
  const int top = s->StackSize();
  bool ok = false;
  lua_getglobal(L, "objecttable");
  if (lua_istable(L, -1)) {
    s->PushObject(model);
    lua_gettable(L, -2);
    if (lua_istable(L, -1)) {
      lua_remove(L, -2);
      lua_getfield(L, -1, function);
      if (lua_isfunction(L, -1)) {
        lua_pushvalue(L, -2);
        lua_remove(L, -3);
        ok = s->Invoke(1, 0) == 1;
      }
    }
  }
  s->SetStackSize(top);
  return ok;
}

void RunModelScripts(TList* models, const char* function) {
  for (TLink* l = models->FirstLink(); l;) {
    Ref<TLink> current(l);
    l = l->NextLink();
    TEntity* model = DownCast<TEntity>(current->Value());
    if (!model || !CallModelScript(model, function)) current->Remove();
  }
}

// Calls f for every entity of the list; removal during the walk is safe.
template <class F>
void ForEachEntity(TList* list, F&& f) {
  for (Object* o : *list) {
    if (TEntity* e = DownCast<TEntity>(o)) f(e);
  }
}

int ThreadCount(TWorld* w) {
  if (!w->newtonWorld) return 1;
  const int n = NewtonGetThreadsCount(w->newtonWorld);
  return n < 1 ? 1 : (n > kPhysicsThreadSlots ? kPhysicsThreadSlots : n);
}

}  // namespace

int TWorld::RecordActiveBody(int thread, TBody* body) {
  int& count = countActiveBodies[thread];
  if (count >= kMaxActiveBodies) return 0;
  std::vector<Ref<TBody>>& row = activebodiesarray[thread];
  if (static_cast<int>(row.size()) <= count) row.resize(count + 1);
  row[count] = body;
  ++count;
  return 1;
}

int TWorld::ActiveBodies() {
  int n = 0;
  for (int c : countActiveBodies) n += c;
  return n;
}

int TWorld::Update(float step) {
  // An update of this world is already running (a hook called it): refused, so the
  // lists the running update walks stay as they are.
  if (updating_) throw ScriptError("Update: the world is already updating");
  Ref<TWorld> keep(this);
  updating_ = true;
  // An error that leaves the update (an engine error in a callback) leaves the world
  // and the module state as after an update.
  struct Leave {
    TWorld* world;
    ~Leave() {
      worldupdating = 0;
      world->updating_ = false;
    }
  } leave{this};
  WorldHooks& hooks = TheWorldHooks();

  step *= worldtimescale;
  const int start = Millisecs();
  updatetime = start;
  if (newtonWorld) NewtonSetSolverModel(newtonWorld, physicsquality);
  if (hooks.collectSources) hooks.collectSources();
  ++updateticks;

  const int n = PhysicsStepsFor(step, accumulatedPhysicsSteps);
  const int threads = ThreadCount(this);

  worldupdating = 1;
  const int physicsStart = Millisecs();
  physicsTime = physicsStart;
  physicscallbacktime = 0;
  for (int i = 1; i <= n; ++i) {
    updatePhysicsTicks = static_cast<int>(static_cast<unsigned>(updatePhysicsTicks) + 1u);
    ForEachEntity(updatephysicsentities.get(), [](TEntity* e) {
      if (e->UpdatePhysicsCallback) e->UpdatePhysicsCallback(e);
    });
    if (i == 1) {
      for (int t = 0; t < threads; ++t) countActiveBodies[t] = 0;
    }
    if (physicsPaused != 0) continue;
    if (hooks.updateVehicle) {
      for (Object* v : *vehicles)
        if (v) hooks.updateVehicle(v);
    }
    if (hooks.updateController) {
      ForEachEntity(controllers.get(), [&](TEntity* c) { hooks.updateController(c, i == n ? 1 : 0); });
    }
    if (newtonWorld) {
      // Collection waits while the library calls back with raw object pointers.
      struct Step {
        TWorld* outer = steppingworld;
        Step(TWorld* w) {
          GCSuspend();
          steppingworld = w;
        }
        ~Step() {
          steppingworld = outer;
          GCResume();
        }
      } inStep(this);
      NewtonUpdate(newtonWorld, kPhysicsTimeStep);
    }
    CallWorldHook("UpdatePhysicsHook", this);
    RunModelScripts(updatephysicsmodels.get(), "UpdatePhysics");
  }
  physicsTime = Millisecs() - physicsStart;

  SynchroniseBodies(step, threads);
  RunModelScripts(updatemodels.get(), "Update");
  CallWorldHook("UpdateWorldHook", this);
  DispatchCollisions(threads);
  ForEachEntity(emitsoundlist.get(), [](TEntity* e) { e->Updatesources(); });
  if (hooks.updateEmitters) {
    for (int i = 0; i < n; ++i) hooks.updateEmitters();
  }
  TEntityMessage::Update(this);
  worldupdating = 0;
  if (!updateentities->IsEmpty()) {
    ForEachEntity(updateentities.get(), [](TEntity* e) {
      if (e->UpdateCallback) e->UpdateCallback(e);
    });
  }
  updatetime = Millisecs() - start;
  updating_ = false;
  RunDeferredRequests();
  return 0;
}

void TWorld::SynchroniseBodies(float step, int threads) {
  LastUpdateActiveBodiesCount = 0;
  for (int t = 0; t < threads; ++t) {
    const int count = countActiveBodies[t];
    LastUpdateActiveBodiesCount += count;
    for (int j = 0; j < count; ++j) {
      TBody* b = activebodiesarray[t][j].get();
      // A body moved to another world since it was recorded is that world's affair.
      if (!b || b->valid == 0 || b->networked != 0 || b->world.get() != this) continue;
      b->Tween();
      if (step == 1.0f) {
        b->mat->Set(b->nextmat);
        b->UpdateLocalOrientation();
        b->localOrientationChanged = 1;
        b->DoUpdateMatrixStuff();
        b->UpdateChildren();
      }
      if (b->activelink) {
        b->activelink->Remove();
        b->activelink = nullptr;
      }
      if (b->newtonBody) {
        float v[3], w[3];
        NewtonBodyGetVelocity(b->LibraryBody(), v);
        NewtonBodyGetOmega(b->LibraryBody(), w);
        b->velocity->Set(Vec3f{v[0], v[1], v[2]});
        // omega is kept in degrees per second, like every angle of a body.
        b->omega->Set(Vec3f{w[0], w[1], w[2]} * static_cast<float>(1.0 / kRadiansPerDegree));
      }
      b->isactive = 0;
    }
  }
}

void TWorld::DispatchCollisions(int threads) {
  WorldHooks& hooks = TheWorldHooks();
  Ref<TVec3> position, normal, force;
  for (int t = 0; t < threads; ++t) {
    const int count = collisioncount[t];
    for (int j = 0; j < count; ++j) {
      Ref<TEntity> e0 = collisionentities[t][j][0];
      Ref<TEntity> e1 = collisionentities[t][j][1];
      const float* d = collisiondata[t][j];
      if (e0 && !position) {
        position = New<TVec3>();
        normal = New<TVec3>();
        force = New<TVec3>();
      }
      auto fill = [&] {
        position->x = d[0], position->y = d[1], position->z = d[2];
        normal->x = d[3], normal->y = d[4], normal->z = d[5];
        force->x = d[6], force->y = d[7], force->z = d[8];
      };
      if (e0 && e0->CollisionCallback) {
        fill();
        e0->CollisionCallback(e0.get(), e1.get(), position.get(), normal.get(), force.get(), d[9]);
      }
      if (e0 && e0->GetClass() == kClassModel && hooks.useCollisionScript && hooks.runCollisionScript &&
          hooks.useCollisionScript(e0.get())) {
        fill();
        hooks.runCollisionScript(e0.get(), e1.get(), position.get(), normal.get(), force.get(), d[9]);
      }
      collisionentities[t][j][0] = nullptr;
      collisionentities[t][j][1] = nullptr;
    }
    collisioncount[t] = 0;
  }
}

}  // namespace gh
