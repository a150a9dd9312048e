// The world's contact callbacks: the pair filter the library asks for every pair of
// bodies whose boxes overlap, and the contact processor that mixes the two bodies'
// materials into each contact, removes the contacts that must not push, and records
// collision events for the entities that want them. They run inside the world's
// physics step only. The library asks them only for the pairs of bodies that need them:
// for the others, each body's pair record (what the filter and the processor would read
// of it) lets the library do the same without a call per pair.
#include <time.h>  // NOLINT(modernize-deprecated-headers): clock_gettime and its clocks are POSIX

#include "foundation/engine_globals.h"
#include "physics/body.h"
#include "physics/collision_events.h"
#include "physics/collision_types.h"
#include "physics/kept_pair_records.h"
#include "physics/physics_library.h"
#include "physics/step_records_walk.h"
#include "physics/world_lock.h"
#include "physics/world_physics.h"
#include "scene/world.h"

namespace gh {

namespace {

// The pair filter's record of what it was last called with, per thread slot.
const TNewtonBody* overlapbodies[kPhysicsThreadSlots][2];
const TNewtonMaterial* overlapmaterials[kPhysicsThreadSlots];

// The world whose step calls back: the one being updated (the current one otherwise).
TWorld* CallbackWorld() { return TWorld::steppingworld ? TWorld::steppingworld : currentworld.get(); }

// Engine code that runs inside the step (a filter, a contact hook) may change any body:
// the library asks for the pair records again.
void ForgetPairRecords(TWorld* w) {
  if (w && w->newtonWorld) NewtonWorldForgetPairRecords(w->newtonWorld);
}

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

// What the contacts of one pair of bodies share, found once for the pair: the entities,
// the mixed materials, whether the pair passes through, its terrain side and who wants
// collision events.
struct Pair {
  TEntity* e0 = nullptr;
  TEntity* e1 = nullptr;
  float elasticity = 1, softness = 1, staticFriction = 1, kineticFriction = 1;
  bool passThrough = false;  // response 2: contacts without force
  bool terrain = false;      // a side is a terrain: its hidden tiles hold nothing
  bool wants0 = false, wants1 = false;
};

// The entities the pair filter found last: the library asks for the contacts of the
// same pair right after it, with nothing run in between.
struct FilteredPair {
  const TNewtonBody* body0 = nullptr;
  const TNewtonBody* body1 = nullptr;
  TEntity* e0 = nullptr;
  TEntity* e1 = nullptr;
  int response = 0;
};
FilteredPair lastFiltered;

// False when a body has no entity: its contacts are left as they are.
bool ReadPair(const TNewtonBody* body0, const TNewtonBody* body1, Pair& pair) {
  int response = -1;
  if (lastFiltered.body0 == body0 && lastFiltered.body1 == body1 && body0) {
    pair.e0 = lastFiltered.e0;
    pair.e1 = lastFiltered.e1;
    response = lastFiltered.response;
  } else {
    pair.e0 = EntityOfLibraryBody(body0);
    pair.e1 = EntityOfLibraryBody(body1);
  }
  lastFiltered = {};
  if (!pair.e0 || !pair.e1) return false;
  if (response < 0)
    response = CollisionResponse(CollisionTypeOf(pair.e0->collisiontype), CollisionTypeOf(pair.e1->collisiontype));
  TBody* b0 = DownCast<TBody>(pair.e0);
  TBody* b1 = DownCast<TBody>(pair.e1);
  // A side without a body takes the other side's values; with neither, all stay 1.
  const TBody* m0 = b0 ? b0 : b1;
  const TBody* m1 = b1 ? b1 : b0;
  if (m0 && m1) {
    pair.elasticity = m0->elasticity * m1->elasticity;
    pair.softness = m0->softness * m1->softness;
    pair.staticFriction = m0->staticfriction * m1->staticfriction;
    pair.kineticFriction = m0->kineticfriction * m1->kineticfriction;
  }
  pair.passThrough = response == 2;
  pair.terrain = pair.e0->GetClass() == kClassTerrain || pair.e1->GetClass() == kClassTerrain;
  pair.wants0 = WantsCollisionEvents(pair.e0);
  pair.wants1 = WantsCollisionEvents(pair.e1);
  return true;
}

// Whether anything reads the pair's contacts one by one: the contact hooks, the collision
// events and a terrain's hidden tiles. Otherwise each contact just takes the pair's
// materials and is kept, or removed when the pair passes through.
bool ReadsContacts(const Pair& pair) {
  return pair.wants0 || pair.wants1 || pair.terrain || pair.e0->ContactProcessCallback ||
         pair.e1->ContactProcessCallback;
}

// One contact of the pair: 1 keeps it, 0 removes it. Its position, normal, speed and force
// are read only for those who take them (the contact hooks, the collision events).
int ProcessContact(const TNewtonMaterial* material, const Pair& pair, int threadIndex) {
  // Kept for the whole run: the contact hooks receive these.
  static Ref<TVec3> position = New<TVec3>(), normal = New<TVec3>();
  TEntity* e0 = pair.e0;
  TEntity* e1 = pair.e1;
  NewtonMaterialSetContactElasticity(material, pair.elasticity);
  NewtonMaterialSetContactSoftness(material, pair.softness);
  for (int index = 0; index < 2; ++index)
    NewtonMaterialSetContactFrictionCoef(material, pair.staticFriction, pair.kineticFriction, index);
  int result = pair.passThrough ? 0 : 1;
  const bool hooks = e0->ContactProcessCallback || e1->ContactProcessCallback;
  const bool events = pair.wants0 || pair.wants1;
  float p[3], n[3], f[3];
  float speed = 0;
  if (hooks || events) {
    NewtonMaterialGetContactPositionAndNormal(material, p, n);
    position->x = p[0], position->y = p[1], position->z = p[2];
    normal->x = n[0], normal->y = n[1], normal->z = n[2];
    speed = NewtonMaterialGetContactNormalSpeed(material);
  }
  // A contact on a hidden terrain tile (face attribute 0) does not hold.
  if (result == 1 && pair.terrain && NewtonMaterialGetContactFaceAttribute(material) == 0) result = 0;
  if (hooks) ForgetPairRecords(CallbackWorld());
  if (result == 1 && e0->ContactProcessCallback &&
      e0->ContactProcessCallback(const_cast<TNewtonMaterial*>(material), e0, e1, position.get(), normal.get()) == 0)
    result = 0;
  if (result == 1 && e1->ContactProcessCallback &&
      e1->ContactProcessCallback(const_cast<TNewtonMaterial*>(material), e1, e0, position.get(), normal.get()) == 0)
    result = 0;
  if (events) {
    // Recorded whatever became of the contact.
    NewtonMaterialGetContactForce(material, f);
    if (pair.wants0) RecordCollisionEvent(threadIndex, e0, e1, p, n, f, speed);
    if (pair.wants1) RecordCollisionEvent(threadIndex, e1, e0, p, n, f, speed);
  }
  return result;
}

// The response of a pair of entities whose bodies may collide, after their collision
// filters: 0 when they never do.
int PairResponse(TEntity* e0, TEntity* e1) {
  if (e0->collisionfilter || e1->collisionfilter) ForgetPairRecords(CallbackWorld());
  if (e0->collisionfilter && e0->collisionfilter(e0, e1) == 0) return 0;
  if (e1->collisionfilter && e1->collisionfilter(e1, e0) == 0) return 0;
  const int r = CollisionResponse(CollisionTypeOf(e0->collisiontype), CollisionTypeOf(e1->collisiontype));
  if (r == 0) return 0;
  // Hidden entities and controllers (their own solver handles them) take no contacts.
  if (e0->Hidden() || e1->Hidden() || e0->GetClass() == kClassController || e1->GetClass() == kClassController)
    return 0;
  return r;
}

}  // namespace

void DescribeBodyPairs(const TNewtonWorld* world, NewtonBodyPairRequest* requests, int count, int) {
  // A request whose user data is no body keeps own = 1: its pairs take the callbacks.
  const KeptPairRecords kept = TakeKeptPairRecords(world);
  if (kept.count == 0) {
    EachRecordsBody(requests, count, TBody::StepPass::kPairs,
                    [](TBody& b, NewtonBodyPairRequest& request) { b.DescribePairs(request.record); });
    return;
  }
  // The forces walk described the bodies with forces in bulk, in the order of these
  // requests; any other body is read now.
  size_t k = 0;
  for (int i = 0; i < count; ++i) {
    NewtonBodyPairRequest& request = requests[i];
    if (k < kept.count && kept.records[k].userData == request.userData && kept.records[k].body == request.body) {
      request.record = kept.records[k++].record;
    } else if (TBody* b = BodyOfUserData(request.userData)) {
      b->DescribePairs(request.record);
    }
  }
}

int TWorld::NewtonOnAABBOverlap(const TNewtonMaterial* material, const TNewtonBody* body0, const TNewtonBody* body1,
                                int threadIndex) {
  TWorld* w = CallbackWorld();
  WorldLock lock(w);
  if (threadIndex >= 0 && threadIndex < kPhysicsThreadSlots) {
    overlapbodies[threadIndex][0] = body0;
    overlapbodies[threadIndex][1] = body1;
    overlapmaterials[threadIndex] = material;
  }
  const int t0 = CallbackClock();
  lastFiltered = {};
  TEntity* e0 = EntityOfLibraryBody(body0);
  TEntity* e1 = EntityOfLibraryBody(body1);
  if (!e0 || !e1) return 0;
  // A filter runs engine code of its own: the pair is looked up afresh after one.
  const bool filtered = e0->collisionfilter || e1->collisionfilter;
  const int r = PairResponse(e0, e1);
  AddCallbackTime(w, t0);
  if (r == 0) return 0;
  if (!filtered) lastFiltered = {body0, body1, e0, e1, r};
  return 1;
}

int TWorld::NewtonContactsProcess(const TNewtonJoint* contactJoint, float, int threadIndex) {
  TWorld* w = CallbackWorld();
  WorldLock lock(w);
  const int t0 = CallbackClock();
  Pair pair;
  if (ReadPair(NewtonJointGetBody0(contactJoint), NewtonJointGetBody1(contactJoint), pair)) {
    if (!ReadsContacts(pair)) {
      // All contacts get the pair's materials in one call.
      NewtonContactJointSetMaterials(contactJoint, pair.elasticity, pair.softness, pair.staticFriction,
                                     pair.kineticFriction, pair.passThrough ? 0 : 1);
    } else {
      void* contact = NewtonContactJointGetFirstContact(contactJoint);
      while (contact) {
        TNewtonMaterial* material = NewtonContactGetMaterial(contact);
        void* next = NewtonContactJointGetNextContact(contactJoint, contact);
        if (ProcessContact(material, pair, threadIndex) == 0) NewtonContactJointRemoveContact(contactJoint, contact);
        contact = next;
      }
    }
  }
  AddCallbackTime(w, t0);
  return 1;
}

int TWorld::NewtonContactProcess(const TNewtonMaterial* material, const TNewtonBody* body0, const TNewtonBody* body1,
                                 float, int threadIndex) {
  TWorld* w = CallbackWorld();
  const int t0 = CallbackClock();
  Pair pair;
  const int result = ReadPair(body0, body1, pair) ? ProcessContact(material, pair, threadIndex) : 1;
  AddCallbackTime(w, t0);
  return result;
}

int TWorld::NewtonContactEnd(const TNewtonMaterial*, const TNewtonBody*, const TNewtonBody*, int) { return 0; }

}  // namespace gh
