// TWorld::Update: one world update. Physics advances in fixed 1/60 s steps (a step of
// exactly 1 is one physics step; any other step feeds an accumulator whose whole part
// gives the steps), each step running the update-physics callbacks, vehicles,
// controllers, the library step and the physics hooks; then come body synchronisation,
// the model and world hooks, collision dispatch, sound sources, particles, timed
// messages and, last, the update callbacks.
#include <cmath>

#include "audio/sound.h"
#include "foundation/engine_globals.h"
#include "math/scalar.h"
#include "platform/clock.h"
#include "platform/engine_error.h"
#include "scene/entity.h"
#include "scene/entity_message.h"
#include "scene/physics_boundary.h"
#include "scene/render_boundary.h"
#include "scene/script_boundary.h"
#include "scene/world.h"

namespace gh {

TWorld* TWorld::steppingworld = nullptr;

int PhysicsStepsFor(float& step, float& accumulator) {
  // A step that is no number moves nothing, and the accumulator stays a number.
  if (!std::isfinite(step)) step = 0;
  if (step == 1.0f) return 1;
  step += accumulator;
  const double whole = std::floor(static_cast<double>(step));
  accumulator = static_cast<float>(static_cast<double>(step) - whole);
  // Steps beyond the most are dropped, not carried: carried, they would come back in
  // every later update. Below zero no step is taken, whatever the count.
  if (whole > kMaxPhysicsStepsPerUpdate) return kMaxPhysicsStepsPerUpdate;
  if (whole < 0) return 0;
  return static_cast<int>(whole);
}

namespace {

void CallWorldHook(const char* name, TWorld* world) { CallGlobalScript(name, world); }

// Runs the function of every model's script; a model whose script does not run
// (no script object, no such function, a Lua error) leaves the list.
void RunModelScripts(TList* models, const char* function) {
  for (TLink* l = models->FirstLink(); l;) {
    Ref<TLink> current(l);
    l = l->NextLink();
    TEntity* model = DownCast<TEntity>(current->Value());
    if (!model || !CallObjectScript(model, function)) current->Remove();
  }
}

// Calls f for every entity of the list; removal during the walk is safe.
template <class F>
void ForEachEntity(TList* list, F&& f) {
  for (Object* o : *list) {
    if (TEntity* e = DownCast<TEntity>(o)) f(e);
  }
}

}  // namespace

int TWorld::RecordActiveBody(int thread, TEntity* body) {
  int& count = countActiveBodies[thread];
  if (count >= kMaxActiveBodies) return 0;
  std::vector<Ref<TEntity>>& row = activebodiesarray[thread];
  if (static_cast<int>(row.size()) <= count) row.resize(count + 1);
  // Mostly the body the cell held in the last update: its count is left alone then.
  if (row[count].get() != body) row[count] = body;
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
  if (updating_) ScriptInputError("Update: the world is already updating");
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
  PhysicsBoundary& physics = PhysicsBoundary::Get();
  RenderBoundary& render = RenderBoundary::Get();

  step *= worldtimescale;
  const int start = Millisecs();
  updatetime = start;
  const int threads = physics.BeginUpdate(this);
  TSource::CollectGarbage();
  updateticks = WrappingIncrement(updateticks);

  const int n = PhysicsStepsFor(step, accumulatedPhysicsSteps);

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
    for (Object* v : *vehicles)
      if (v) physics.UpdateVehicle(v);
    ForEachEntity(controllers.get(), [&](TEntity* c) { physics.UpdateController(c, i == n ? 1 : 0); });
    physics.Step(this);
    CallWorldHook("UpdatePhysicsHook", this);
    RunModelScripts(updatephysicsmodels.get(), "UpdatePhysics");
  }
  physicsTime = Millisecs() - physicsStart;

  physics.SynchroniseBodies(this, step, threads);
  RunModelScripts(updatemodels.get(), "Update");
  CallWorldHook("UpdateWorldHook", this);
  physics.DispatchCollisions(this, threads);
  ForEachEntity(emitsoundlist.get(), [](TEntity* e) { e->Updatesources(); });
  for (int i = 0; i < n; ++i) render.UpdateEmitters();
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
  // A script that loops over updates without flipping must not pile up what it drops.
  GCSafePoint();
  return 0;
}

}  // namespace gh
