// The library's calls into a body during a physics step: the force-and-torque callback
// (gravity, gathered force and torque, buoyancy), the transform callback (the new pose
// and the active-body row), both also in bulk for all bodies of a step at once, and the
// buoyancy-plane providers. Each works on the body's own world, so updating a world that
// is not current moves its bodies correctly.
#include <cmath>
#include <cstring>

#include "foundation/app_time.h"
#include "foundation/engine_globals.h"
#include "math/degrees.h"
#include "math/tmat.h"
#include "math/tplane.h"
#include "math/tvec.h"
#include "physics/body.h"
#include "physics/collision_events.h"
#include "physics/collision_types.h"
#include "physics/kept_pair_records.h"
#include "physics/physics_library.h"
#include "physics/step_records_walk.h"
#include "scene/world.h"

namespace gh {

namespace {

// Most bodies gather no torque: adding none is skipped.
bool AnyTorque(const Vec3f& t) { return t.x != 0 || t.y != 0 || t.z != 0; }

}  // namespace

void TBody::NewtonApplyForceAndTorque(const TNewtonBody* body, float, int) {
  if (TBody* b = BodyOfLibraryBody(body)) b->ApplyForceAndTorque();
}

void TBody::NewtonApplyForcesInBulk(const TNewtonWorld* world, NewtonBodyForceRecord* records, int count, float,
                                    int) {
  // The library asks for the same bodies' pair records next: they are made in this walk.
  BeginKeptPairRecords(world, count);
  bool kept = true;
  EachRecordsBody(records, count, StepPass::kForce, [&](TBody& b, NewtonBodyForceRecord& record) {
    // A buoyancy plane may come from a callback that changes bodies described before.
    if (kept && b.Floats()) {
      DropKeptPairRecords();
      kept = false;
    }
    b.GatherForceAndTorque(record);
    if (!kept) return;
    NewtonBodyPairRecord pairs{};
    pairs.own = 1;
    b.DescribePairs(pairs);
    KeepPairRecord(record.userData, record.body, pairs);
  });
}

void TBody::DescribePairs(NewtonBodyPairRecord& record) {
  // A body's pairs need the callbacks when it filters them, hooks or records its
  // contacts, is hidden (its pairs are skipped), a controller (likewise) or a terrain
  // (hidden tiles).
  if (collisionfilter || ContactProcessCallback || WantsCollisionEvents(this) || Hidden()) return;
  const int kind = GetClass();
  if (kind == kClassController || kind == kClassTerrain) return;
  record.own = 0;
  record.collisionType = CollisionTypeOf(collisiontype);
  record.elasticity = elasticity;
  record.softness = softness;
  record.staticFriction = staticfriction;
  record.kineticFriction = kineticfriction;
}

void TBody::ApplyForceAndTorque() {
  Vec3f f, t;
  if (TakeStepForce(f, t)) AddStepForce(f, t);
}

void TBody::GatherForceAndTorque(NewtonBodyForceRecord& record) {
  Vec3f f, t;
  if (!TakeStepForce(f, t)) return;
  // Buoyancy comes after the force and torque, as in one body's callback.
  if (Floats()) {
    AddStepForce(f, t);
    return;
  }
  record.force[0] = f.x, record.force[1] = f.y, record.force[2] = f.z;
  record.add = 1;
  if (AnyTorque(t)) {
    record.torque[0] = t.x, record.torque[1] = t.y, record.torque[2] = t.z;
    record.add |= 2;
  }
}

bool TBody::TakeStepForce(Vec3f& f, Vec3f& t) {
  // A hidden body keeps what it gathered until it is shown again.
  if (Hidden()) return false;
  TWorld* w = world.get();
  if (!w) return false;
  f = t = Vec3f{};
  if ((forcepending || forceexposed) && force && torque) {
    f = force->Value();
    t = torque->Value() * static_cast<float>(kRadiansPerDegree);
    force->Set(Vec3f{});
    torque->Set(Vec3f{});
    forcepending = false;
    forceexposed = force->RefCount() != 1 || torque->RefCount() != 1;
  }
  if (usegravity != 0) f = f + w->gravity->Value() * (mass / worldtimescale);
  return true;
}

void TBody::AddStepForce(const Vec3f& f, const Vec3f& t) {
  TNewtonBody* b = LibraryBody();
  NewtonBodyAddForce(b, &f.x);
  if (AnyTorque(t)) NewtonBodyAddTorque(b, &t.x);
  AddBuoyancy();
}

bool TBody::Floats() const {
  const TWorld* w = world.get();
  return buoyant != 0 && w && (w->SetBuoyancyHeight || w->fluidplane);
}

void TBody::AddBuoyancy() {
  if (!Floats()) return;
  TWorld* w = world.get();
  const Vec3f g = w->gravity->Value();
  if (w->SetBuoyancyHeight) {
    NewtonBodyAddBuoyancyForce(LibraryBody(), w->fluiddensity, 1.5f, 1.5f, &g.x, NewtonGetBuoyancyPlane, this);
  } else {
    NewtonBodyAddBuoyancyForce(LibraryBody(), w->fluiddensity, w->fluidLinearViscosity, w->fluidAngularViscosity,
                               &g.x, NewtonGetBuoyancyPlane2, this);
  }
}

int TBody::NewtonGetBuoyancyPlane2(int, void* context, const float*, float* plane) {
  auto* b = static_cast<TBody*>(context);
  TWorld* w = b->world.get();
  if (!w || !w->fluidplane) return 0;
  const TPlane& p = *w->fluidplane;
  plane[0] = p.nx;
  plane[1] = p.ny;
  plane[2] = p.nz;
  // A wave of period 3.6 s whose phase differs per body.
  const double wave = Sin(AppTime() / 10.0 + b->buoyancyoffset) * w->fluidwaveamplitude * 0.5;
  plane[3] = static_cast<float>(p.d + wave);
  return 1;
}

int TBody::NewtonGetBuoyancyPlane(int, void* context, const float*, float* plane) {
  auto* b = static_cast<TBody*>(context);
  TWorld* w = b->world.get();
  if (!w || !w->SetBuoyancyHeight) return 0;
  const AABBf box = b->aabb->Value();
  Ref<TVec3> centre = New<TVec3>(Vec3f{box.cx, box.cy, box.cz});
  Ref<TPlane> p = New<TPlane>();
  w->SetBuoyancyHeight(centre.get(), p.get());
  plane[0] = p->nx;
  plane[1] = p->ny;
  plane[2] = p->nz;
  plane[3] = p->d;
  if (p->DistanceToPoint(centre.get()) < box.radius) {
    float omega[3];
    NewtonBodyGetOmega(b->LibraryBody(), omega);
    for (float& o : omega) o *= 0.9f;
    NewtonBodySetOmega(b->LibraryBody(), omega);
  }
  return 1;
}

void TBody::NewtonSetTransform(const TNewtonBody* body, const float* matrix, int threadIndex) {
  if (TBody* b = BodyOfLibraryBody(body)) b->ReceiveTransform(matrix, threadIndex);
}

void TBody::NewtonSetTransformsInBulk(const TNewtonWorld* world, const NewtonBodyMotionRecord* records, int count,
                                      int threadIndex) {
  // One hold of the world's lock for all of them, which each transform callback takes.
  auto* w = const_cast<TNewtonWorld*>(world);
  NewtonWorldCriticalSectionLock(w);
  // Read after the step: what a record says holds until a call changes a body.
  const unsigned* changes = NewtonWorldGetBodyChanges(world);
  EachRecordsBody(records, count, StepPass::kMotion, [&](TBody& b, const NewtonBodyMotionRecord& r) {
    if (!b.world || !b.world->newtonWorld) return;
    b.TakeStepPose(r.matrix, threadIndex);
    BodyStepMotion& m = b.stepmotion;
    std::memcpy(m.boxMin, r.boxMin, sizeof m.boxMin);
    std::memcpy(m.boxMax, r.boxMax, sizeof m.boxMax);
    std::memcpy(m.velocity, r.velocity, sizeof m.velocity);
    std::memcpy(m.omega, r.omega, sizeof m.omega);
    m.tick = b.world->updatePhysicsTicks;
    m.changes = changes ? *changes : 0;
  });
  NewtonWorldCriticalSectionUnlock(w);
}

void TBody::ReceiveTransform(const float* matrix, int threadIndex) {
  TWorld* w = world.get();
  if (!w || !w->newtonWorld) return;
  NewtonWorldCriticalSectionLock(w->newtonWorld);
  TakeStepPose(matrix, threadIndex);
  NewtonWorldCriticalSectionUnlock(w->newtonWorld);
}

void TBody::TakeStepPose(const float* matrix, int threadIndex) {
  TWorld* w = world.get();
  // The first call in a physics step moves the latest pose into the previous one.
  if (updateTicks != w->updatePhysicsTicks) {
    updateTicks = w->updatePhysicsTicks;
    prevmat = nextmat;
    prevquat_ = nextquat_;
    prevquatstale_ = nextquatstale_;
  }
  std::memcpy(nextmat.data(), matrix, sizeof(float) * 16);
  nextquatstale_ = true;
  AddToActiveList(threadIndex);
}

const BodyStepMotion* TBody::CurrentStepMotion(const unsigned* changes) const {
  const TWorld* w = world.get();
  if (!newtonBody || !w || !w->newtonWorld || stepmotion.tick != w->updatePhysicsTicks) return nullptr;
  return changes && *changes == stepmotion.changes ? &stepmotion : nullptr;
}

}  // namespace gh
