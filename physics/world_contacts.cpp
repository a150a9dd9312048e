// The world's contact callbacks: the pair filter the library asks for every pair of
// bodies whose boxes overlap, and the contact processor that mixes the two bodies'
// materials into each contact, removes the contacts that must not push, and records
// collision events for the entities that want them. They run inside the world's
// physics step only.
#include <time.h>

#include "foundation/engine_globals.h"
#include "physics/body.h"
#include "physics/collision_events.h"
#include "physics/collision_types.h"
#include "physics/physics_library.h"
#include "physics/world_lock.h"
#include "scene/world.h"

namespace gh {

namespace {

// The pair filter's record of what it was last called with, per thread slot.
const TNewtonBody* overlapbodies[kPhysicsThreadSlots][2];
const TNewtonMaterial* overlapmaterials[kPhysicsThreadSlots];

// The world whose step calls back: the one being updated (the current one otherwise).
TWorld* CallbackWorld() { return TWorld::steppingworld ? TWorld::steppingworld : currentworld.get(); }

// The callbacks run for every pair and contact of every step: their time is taken from
// the coarse clock, which costs a fraction of a precise reading and still resolves the
// milliseconds the statistic counts.
int CallbackClock() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return static_cast<int>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

void AddCallbackTime(TWorld* w, int t0) {
  if (w) w->physicscallbacktime += CallbackClock() - t0;
}

struct Materials {
  float elasticity = 1, softness = 1, staticfriction = 1, kineticfriction = 1;
};

Materials MaterialsOf(TBody* b) {
  Materials m;
  if (b) m = {b->elasticity, b->softness, b->staticfriction, b->kineticfriction};
  return m;
}

}  // namespace

int TWorld::NewtonOnAABBOverlap(const TNewtonMaterial* material, const TNewtonBody* body0,
                                const TNewtonBody* body1, int threadIndex) {
  TWorld* w = CallbackWorld();
  WorldLock lock(w);
  if (threadIndex >= 0 && threadIndex < kPhysicsThreadSlots) {
    overlapbodies[threadIndex][0] = body0;
    overlapbodies[threadIndex][1] = body1;
    overlapmaterials[threadIndex] = material;
  }
  const int t0 = CallbackClock();
  TEntity* e0 = EntityOfLibraryBody(body0);
  TEntity* e1 = EntityOfLibraryBody(body1);
  if (!e0 || !e1) return 0;
  if (e0->collisionfilter && e0->collisionfilter(e0, e1) == 0) return 0;
  if (e1->collisionfilter && e1->collisionfilter(e1, e0) == 0) return 0;
  int r = CollisionResponse(CollisionTypeOf(e0->collisiontype), CollisionTypeOf(e1->collisiontype));
  AddCallbackTime(w, t0);
  // Controllers never take library contacts: their own solver handles them.
  if (e0->Hidden() || e1->Hidden() || e0->GetClass() == kClassController || e1->GetClass() == kClassController)
    r = 0;
  return r != 0 ? 1 : 0;
}

int TWorld::NewtonContactsProcess(const TNewtonJoint* contactJoint, float timestep, int threadIndex) {
  WorldLock lock(CallbackWorld());
  const TNewtonBody* body0 = NewtonJointGetBody0(contactJoint);
  const TNewtonBody* body1 = NewtonJointGetBody1(contactJoint);
  void* contact = NewtonContactJointGetFirstContact(contactJoint);
  while (contact) {
    TNewtonMaterial* material = NewtonContactGetMaterial(contact);
    void* next = NewtonContactJointGetNextContact(contactJoint, contact);
    if (NewtonContactProcess(material, body0, body1, timestep, threadIndex) == 0)
      NewtonContactJointRemoveContact(contactJoint, contact);
    contact = next;
  }
  return 1;
}

int TWorld::NewtonContactProcess(const TNewtonMaterial* material, const TNewtonBody* body0,
                                 const TNewtonBody* body1, float, int threadIndex) {
  // Made once and reused for every contact of the run.
  static Ref<TVec3> position = New<TVec3>(), normal = New<TVec3>(), force = New<TVec3>();
  TWorld* w = CallbackWorld();
  const int t0 = CallbackClock();
  int result = 1;
  TEntity* e0 = EntityOfLibraryBody(body0);
  TEntity* e1 = EntityOfLibraryBody(body1);
  if (!e0 || !e1) return 1;
  TBody* b0 = DownCast<TBody>(e0);
  TBody* b1 = DownCast<TBody>(e1);
  // A side without a body takes the other side's values.
  const Materials m0 = MaterialsOf(b0 ? b0 : b1);
  const Materials m1 = MaterialsOf(b1 ? b1 : b0);
  NewtonMaterialSetContactElasticity(material, m0.elasticity * m1.elasticity);
  NewtonMaterialSetContactSoftness(material, m0.softness * m1.softness);
  for (int index = 0; index < 2; ++index)
    NewtonMaterialSetContactFrictionCoef(material, m0.staticfriction * m1.staticfriction,
                                         m0.kineticfriction * m1.kineticfriction, index);
  AddCallbackTime(w, t0);
  if (CollisionResponse(CollisionTypeOf(e0->collisiontype), CollisionTypeOf(e1->collisiontype)) == 2) result = 0;

  float p[3], n[3], f[3];
  NewtonMaterialGetContactPositionAndNormal(material, p, n);
  position->x = p[0], position->y = p[1], position->z = p[2];
  normal->x = n[0], normal->y = n[1], normal->z = n[2];
  const float speed = NewtonMaterialGetContactNormalSpeed(material);

  if (result == 1) {
    // A contact on a hidden terrain tile (face attribute 0) does not hold.
    TEntity* terrain = e0->GetClass() == kClassTerrain ? e0 : (e1->GetClass() == kClassTerrain ? e1 : nullptr);
    if (terrain && NewtonMaterialGetContactFaceAttribute(material) == 0) result = 0;
  }
  if (result == 1 && e0->ContactProcessCallback &&
      e0->ContactProcessCallback(const_cast<TNewtonMaterial*>(material), e0, e1, position.get(), normal.get()) == 0)
    result = 0;
  if (result == 1 && e1->ContactProcessCallback &&
      e1->ContactProcessCallback(const_cast<TNewtonMaterial*>(material), e1, e0, position.get(), normal.get()) == 0)
    result = 0;

  NewtonMaterialGetContactForce(material, f);
  force->x = f[0], force->y = f[1], force->z = f[2];
  // Events are recorded whatever became of the contact.
  if (WantsCollisionEvents(e0)) RecordCollisionEvent(threadIndex, e0, e1, p, n, f, speed);
  if (WantsCollisionEvents(e1)) RecordCollisionEvent(threadIndex, e1, e0, p, n, f, speed);
  return result;
}

int TWorld::NewtonContactEnd(const TNewtonMaterial*, const TNewtonBody*, const TNewtonBody*, int) { return 0; }

}  // namespace gh
