// Entry points of worlds, their materials and the body list.
#include "physics/layer/body.h"
#include "physics/layer/world.h"

using namespace gh::phys;

// Exports the C entry points that create and destroy worlds, forward settings and callbacks to the
// World behind a handle, and walk its body list. Most calls do nothing, or return null, when their
// handle is null. Destroying and cache invalidation look the world up with LiveFromHandle and
// refuse while it is busy; the other calls cast the handle with FromHandle. Settings Bullet has no
// use for are only stored.
GH_PHYSICS_EXPORT int GhPhysicsInterfaceVersion() { return kPhysicsInterfaceVersion; }

GH_PHYSICS_EXPORT TNewtonWorld* NewtonCreate() { return new World(); }

// Its pools hold one manifold and one algorithm each, since such a world meets no pairs.
GH_PHYSICS_EXPORT TNewtonWorld* NewtonCreateShapeWorld() { return new World(World::kShapesOnly); }

GH_PHYSICS_EXPORT void NewtonDestroy(TNewtonWorld* world) {
  // While busy the call simply returns and the world stays alive.
  World* w = World::LiveFromHandle(world);
  // A world cannot go from inside its own step or queries.
  if (w && !w->Busy()) delete w;
}

GH_PHYSICS_EXPORT void NewtonUpdate(TNewtonWorld* world, float timestep) {
  if (world) World::FromHandle(world)->Update(timestep);
}

GH_PHYSICS_EXPORT void NewtonInvalidateCache(TNewtonWorld* world) {
  if (World* w = World::LiveFromHandle(world); w && !w->Busy()) w->InvalidateCache();
}

GH_PHYSICS_EXPORT void NewtonSetSolverModel(TNewtonWorld* world, int model) {
  if (world) World::FromHandle(world)->SetSolverModel(model);
}

GH_PHYSICS_EXPORT void NewtonSetFrictionModel(TNewtonWorld* world, int model) {
  // Bullet has one friction model; the setting is kept for what it is worth.
  if (world) World::FromHandle(world)->frictionModel = model;
}

GH_PHYSICS_EXPORT void NewtonSetPlatformArchitecture(TNewtonWorld* world, int mode) {
  // Stored only; nothing in the world reads it.
  if (world) World::FromHandle(world)->platformArchitecture = mode;
}

GH_PHYSICS_EXPORT void NewtonSetThreadsCount(TNewtonWorld* world, int threads) {
  // Stored, but NewtonGetThreadsCount reports 1 whatever was set here.
  if (world) World::FromHandle(world)->threadsCount = threads;
}

GH_PHYSICS_EXPORT int NewtonGetThreadsCount(const TNewtonWorld*) {
  // Callbacks always come from the updating thread, slot 0.
  return 1;
}

GH_PHYSICS_EXPORT void NewtonSetWorldSize(TNewtonWorld* world, const float* minPoint, const float* maxPoint) {
  // Non-finite corners are ignored and the previous size stays.
  if (world && FiniteArray(minPoint, 3) && FiniteArray(maxPoint, 3)) {
    World::FromHandle(world)->SetWorldSize(ToVector(minPoint), ToVector(maxPoint));
  }
}

GH_PHYSICS_EXPORT void NewtonWorldCriticalSectionLock(TNewtonWorld* world) {
  if (world) World::FromHandle(world)->Lock();
}

GH_PHYSICS_EXPORT void NewtonWorldCriticalSectionUnlock(TNewtonWorld* world) {
  // Unlock at depth zero leaves the depth at zero.
  if (world) World::FromHandle(world)->Unlock();
}

GH_PHYSICS_EXPORT TNewtonBody* NewtonWorldGetFirstBody(const TNewtonWorld* world) {
  // Null when the world has no bodies.
  return world ? World::FromHandle(world)->FirstBody() : nullptr;
}

GH_PHYSICS_EXPORT TNewtonBody* NewtonWorldGetNextBody(const TNewtonWorld*, const TNewtonBody* body) {
  // Follows the body's own link, so the world argument is not needed; null ends the walk.
  return body ? Body::FromHandle(body)->next : nullptr;
}

GH_PHYSICS_EXPORT int NewtonMaterialGetDefaultGroupID(const TNewtonWorld*) { return 0; }

GH_PHYSICS_EXPORT void NewtonMaterialSetCollisionCallback(const TNewtonWorld* world, int, int, void*,
                                                          NewtonAABBOverlapCallback aabbOverlap,
                                                          NewtonContactsProcessCallback contactsProcess) {
  // One material group: the callbacks see every pair.
  if (!world) return;
  // Clearing either callback makes JudgesByRecords false, so no pair is settled from the records.
  World* w = World::FromHandle(world);
  w->aabbOverlap = aabbOverlap;
  w->contactsProcess = contactsProcess;
}

GH_PHYSICS_EXPORT void NewtonWorldSetBulkCallbacks(const TNewtonWorld* world,
                                                   NewtonForceAndTorqueCallback forceCallback,
                                                   NewtonWorldForcesCallback forces,
                                                   NewtonTransformCallback transformCallback,
                                                   NewtonWorldMotionsCallback motions) {
  // PreTick and PostTick read these callbacks from stepRecords around each step.
  if (world) World::FromHandle(world)->stepRecords.SetCallbacks(forceCallback, forces, transformCallback, motions);
}

GH_PHYSICS_EXPORT void NewtonWorldSetPairRecords(const TNewtonWorld* world, NewtonWorldPairRecordsCallback describe,
                                                 NewtonPairResponseCallback respond) {
  if (world) World::FromHandle(world)->pairRecords.SetCallbacks(world, describe, respond);
}

GH_PHYSICS_EXPORT void NewtonWorldForgetPairRecords(const TNewtonWorld* world) {
  if (world) World::FromHandle(world)->pairRecords.ForgetAll();
}

GH_PHYSICS_EXPORT const unsigned* NewtonWorldGetBodyChanges(const TNewtonWorld* world) {
  // The counter lives inside the world, so the pointer stays valid for the world's life. It skips
  // 0 when it wraps, so a caller can save 0 as "never seen" and treat any other saved value that
  // differs from the counter as a change.
  return world ? World::FromHandle(world)->BodyChanges() : nullptr;
}
