// The physics part of TWorld: what the world update and construction ask of the
// physics layer through scene/physics_boundary.h.
#include "physics/world_physics.h"

#include <cstring>
#include <vector>

#include "foundation/engine_globals.h"
#include "math/degrees.h"
#include "math/tmat.h"
#include "math/tvec.h"
#include "physics/body.h"
#include "physics/collision_events.h"
#include "physics/collision_types.h"
#include "physics/kept_pair_records.h"
#include "physics/physics_library.h"
#include "physics/step_records_walk.h"
#include "scene/asset_boundary.h"
#include "scene/world.h"

namespace gh {

namespace {

// The physics step handed to the library: 1/60 s in single precision.
constexpr float kPhysicsTimeStep = 1.0f / 60.0f;

}  // namespace

void CreatePhysicsWorld(TWorld* w) {
  if (!NewtonLoaded()) return;
  w->newtonWorld = NewtonCreate();
  NewtonSetSolverModel(w->newtonWorld, physicsquality);
  NewtonSetFrictionModel(w->newtonWorld, 2);
  w->NewtonDefaultGroupID = NewtonMaterialGetDefaultGroupID(w->newtonWorld);
  NewtonMaterialSetCollisionCallback(w->newtonWorld, w->NewtonDefaultGroupID, w->NewtonDefaultGroupID, nullptr,
                                     TWorld::NewtonOnAABBOverlap, TWorld::NewtonContactsProcess);
  // Bodies with the class's own callbacks get them for all of a step at once, and the
  // pairs of bodies without filters, hooks or events are judged from a record per body.
  NewtonWorldSetBulkCallbacks(w->newtonWorld, TBody::NewtonApplyForceAndTorque, TBody::NewtonApplyForcesInBulk,
                              TBody::NewtonSetTransform, TBody::NewtonSetTransformsInBulk);
  NewtonWorldSetPairRecords(w->newtonWorld, DescribeBodyPairs, CollisionResponse);
  NewtonSetPlatformArchitecture(w->newtonWorld, physicsquality);
  NewtonSetThreadsCount(w->newtonWorld, 1);
}

void DestroyPhysicsWorld(TWorld* w) {
  if (w->newtonWorld && NewtonLoaded()) NewtonDestroy(w->newtonWorld);
  w->newtonWorld = nullptr;
}

void ResizePhysicsWorld(TWorld* w, const Vec3f& v) {
  if (w->newtonWorld) {
    const float p1[3] = {v.x / 2, v.y / 2, v.z / 2};
    const float p0[3] = {-p1[0], -p1[1], -p1[2]};
    NewtonSetWorldSize(w->newtonWorld, p0, p1);
  }
  // Bodies are placed anew inside the new bounds; terrains stay where they are.
  for (Object* o : *w->entities) {
    auto* b = DownCast<TBody>(o);
    if (!b || b->GetClass() == kClassTerrain) continue;
    Ref<TMat4> m = New<TMat4>();
    m->Set(b->Matrix());
    m->tx += 1;
    b->SetMatrix(m.get());
    m->tx -= 1;
    b->SetMatrix(m.get());
  }
}

void ResetWorldPhysics(TWorld* w) {
  for (Object* o : *w->bodies) {
    if (TBody* b = DownCast<TBody>(o)) b->Reset();
  }
  if (w->newtonWorld) NewtonInvalidateCache(w->newtonWorld);
}

int BeginPhysicsUpdate(TWorld* w) {
  if (!w->newtonWorld) return 1;
  NewtonSetSolverModel(w->newtonWorld, physicsquality);
  const int n = NewtonGetThreadsCount(w->newtonWorld);
  return n < 1 ? 1 : (n > kPhysicsThreadSlots ? kPhysicsThreadSlots : n);
}

void StepPhysicsWorld(TWorld* w) {
  if (!w->newtonWorld) return;
  // Collection waits while the library calls back with raw object pointers.
  struct InStep {
    TWorld* outer = TWorld::steppingworld;
    explicit InStep(TWorld* world) {
      GCSuspend();
      TWorld::steppingworld = world;
    }
    ~InStep() {
      // Pair records made in this step's forces walk describe no later step.
      DropKeptPairRecords();
      TWorld::steppingworld = outer;
      GCResume();
    }
  } inStep(w);
  NewtonUpdate(w->newtonWorld, kPhysicsTimeStep);
}

void SynchroniseBodies(TWorld* w, float step, int threads) {
  w->LastUpdateActiveBodiesCount = 0;
  // The library's count of body changes, read through once per body: a callback of the
  // walk (a matrix hook) may change bodies.
  const unsigned* changes = w->newtonWorld ? NewtonWorldGetBodyChanges(w->newtonWorld) : nullptr;
  for (int t = 0; t < threads; ++t) {
    const int count = w->countActiveBodies[t];
    w->LastUpdateActiveBodiesCount += count;
    const std::vector<Ref<TEntity>>& row = w->activebodiesarray[t];
    for (int j = 0; j < count; ++j) {
      // The bodies a few places ahead are asked for, then the objects they point to.
      if (j + 4 < count && row[j + 4])
        static_cast<const TBody*>(row[j + 4].get())->PrefetchStep(TBody::StepPass::kSynchronise, 0);
      if (j + 2 < count && row[j + 2])
        static_cast<const TBody*>(row[j + 2].get())->PrefetchStep(TBody::StepPass::kSynchronise, 1);
      TBody* b = static_cast<TBody*>(row[j].get());
      // A body moved to another world since it was recorded is that world's affair.
      if (!b || b->valid == 0 || b->networked != 0 || b->world.get() != w) continue;
      // The box, velocity and omega as the last step reported them, unless a call has
      // changed the body since.
      b->TakeStepBoxNext(b->CurrentStepMotion(changes) != nullptr);
      if (step == 1.0f) {
        // A whole step shows the latest pose: the blend it would replace is not made.
        b->mat->Set(b->nextmat);
        b->LocalOrientationAfterStep();
        b->localOrientationChanged = 1;
        b->DoUpdateMatrixStuff();
        b->UpdateChildren();
      } else {
        b->Tween();
      }
      b->TakeStepBoxNext(false);
      if (b->activelink) {
        b->activelink->Remove();
        b->activelink = nullptr;
      }
      if (b->newtonBody) {
        float v[3], omega[3];
        if (const BodyStepMotion* motion = b->CurrentStepMotion(changes)) {
          std::memcpy(v, motion->velocity, sizeof v);
          std::memcpy(omega, motion->omega, sizeof omega);
        } else {
          NewtonBodyGetVelocity(b->LibraryBody(), v);
          NewtonBodyGetOmega(b->LibraryBody(), omega);
        }
        // omega is kept in degrees per second, like every angle of a body.
        b->SynchroniseVelocities(Vec3f{v[0], v[1], v[2]},
                                 Vec3f{omega[0], omega[1], omega[2]} * static_cast<float>(1.0 / kRadiansPerDegree));
      }
      b->isactive = 0;
    }
  }
}

namespace {

// The three vectors collision dispatch hands to the callbacks: the same three for all
// events of an update, and for the next update too unless a callback kept one (which
// then keeps the values it was given).
Ref<TVec3>& DispatchVector(int which) {
  static Ref<TVec3> vectors[3];
  Ref<TVec3>& v = vectors[which];
  if (!v || v->RefCount() != 1) v = New<TVec3>();
  return v;
}

}  // namespace

void DispatchCollisions(TWorld*, int threads) {
  AssetBoundary& assets = AssetBoundary::Get();
  Ref<TVec3> position, normal, force;
  for (int t = 0; t < threads; ++t) {
    const int count = collisioncount[t];
    for (int j = 0; j < count; ++j) {
      Ref<TEntity> e0 = collisionentities[t][j][0];
      Ref<TEntity> e1 = collisionentities[t][j][1];
      const float* d = collisiondata[t][j];
      if (e0 && !position) {
        position = DispatchVector(0);
        normal = DispatchVector(1);
        force = DispatchVector(2);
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
      if (e0 && e0->GetClass() == kClassModel && assets.UsesCollisionScript(e0.get())) {
        fill();
        assets.RunCollisionScript(e0.get(), e1.get(), position.get(), normal.get(), force.get(), d[9]);
      }
      collisionentities[t][j][0] = nullptr;
      collisionentities[t][j][1] = nullptr;
    }
    collisioncount[t] = 0;
  }
}

}  // namespace gh
