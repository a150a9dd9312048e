#include "physics/layer/world.h"

#include <LinearMath/btScalar.h>

#include <algorithm>
#include <unordered_set>

#include "physics/layer/body.h"
#include "physics/layer/body_pair_key.h"
#include "physics/layer/collision.h"
#include "physics/layer/joint.h"
#include "physics/layer/memory_ahead.h"
#include "physics/layer/planted_faults.h"
#include "physics/layer/pooled_proxy_broadphase.h"
#include "physics/layer/seam_contacts.h"
#include "physics/layer/seam_neighbours.h"

// OrderManifolds reorders the dispatcher's manifold array in place and sets each
// manifold's m_index1a, which Bullet 3.24's releaseManifold takes as its place in that
// array. Another version may find a manifold otherwise and would release the wrong one.
static_assert(BT_BULLET_VERSION == 324, "World reorders the manifolds of Bullet 3.24's dispatcher");

namespace gh::phys {
namespace {

std::unordered_set<const TNewtonWorld*>& LiveWorlds() {
  static std::unordered_set<const TNewtonWorld*> live;
  return live;
}

// The dispatcher knows its world, for the near callback.
class Dispatcher : public btCollisionDispatcher {
public:
  Dispatcher(btCollisionConfiguration* configuration, World* world)
      : btCollisionDispatcher(configuration), world(world) {}
  // Asked of each manifold as the islands are solved. Islands are joined by contacts
  // only (contact_islands.h), so a pair whose bodies lie in two islands has none; its
  // empty manifold would still hand the other island's body to this island's solve,
  // which adds that body's forces to its speed once more (a box among close neighbours
  // fell under twice or three times gravity).
  bool needsResponse(const btCollisionObject* a, const btCollisionObject* b) override {
    const int islandA = a->getIslandTag(), islandB = b->getIslandTag();
    if (islandA >= 0 && islandB >= 0 && islandA != islandB) return false;
    return btCollisionDispatcher::needsResponse(a, b);
  }
  // Bullet's near callback asks again of the pair the engine's near callback has just
  // let through (Pass); the answer is known.
  bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
    return (a == passed0_ && b == passed1_) || btCollisionDispatcher::needsCollision(a, b);
  }
  // Bullet's near callback with the pair, which needs collision.
  void Pass(btBroadphasePair& pair, const btCollisionObject* a, const btCollisionObject* b,
            const btDispatcherInfo& info) {
    passed0_ = a;
    passed1_ = b;
    defaultNearCallback(pair, *this, info);
    passed0_ = passed1_ = nullptr;
  }
  World* world;

private:
  const btCollisionObject* passed0_ = nullptr;
  const btCollisionObject* passed1_ = nullptr;
};

// How many places ahead OrderManifolds asks for a manifold's tail (its bodies are asked
// for half as far ahead): each manifold is a few loads' work, little to hide a miss behind.
constexpr int kOrderAhead = 32;

// Solver iterations per solver model: 0 is the most exact.
int Iterations(int model) {
  if (model == 0) return 20;
  if (model == 1) return 10;
  return std::clamp(model, 2, 100);
}

}  // namespace

World::World(Pools pools) {
  btDefaultCollisionConstructionInfo sizes;
  if (pools == kShapesOnly) {
    // One each: Bullet's pool writes its first element's link whatever its size.
    sizes.m_defaultMaxPersistentManifoldPoolSize = 1;
    sizes.m_defaultMaxCollisionAlgorithmPoolSize = 1;
  }
  configuration_ = std::make_unique<btDefaultCollisionConfiguration>(sizes);
  // A convex pair gets several contact points at once, not one per step: round bodies
  // (cylinders, cones) landing flat then stand on their base instead of tipping over.
  // Balls meet at one point, round sides along their length; a box is met by its part
  // near the other shape.
  configuration_->setConvexConvexMultipointIterations();
  configuration_->setPlaneConvexMultipointIterations();
  dispatcher_ = std::make_unique<Dispatcher>(configuration_.get(), this);
  dispatcher_->setNearCallback(&World::NearCallback);
  surfaceContacts_.Register(*dispatcher_);
  ballContacts_.Register(*dispatcher_, *configuration_);
  roundContacts_.Register(*dispatcher_, *configuration_);
  boxPartContacts_.Register(*dispatcher_, *configuration_, ballContacts_.OnePoint());
  boxBoxContacts_.Register(*dispatcher_, *configuration_);
  placedPartContacts_.Register(*dispatcher_, *configuration_);
  broadphase_ = std::make_unique<PooledProxyBroadphase>(rigidBodies_);
  pairsAhead_.Watch(broadphase_->getOverlappingPairCache()->getOverlappingPairArray());
  solver_ = std::make_unique<JointIslandSolver>();
  dynamics_ = std::make_unique<ContinuousDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                                        configuration_.get());
  // Gravity is the engine's: it arrives as a force.
  dynamics_->setGravity(btVector3(0, 0, 0));
  // Static bodies that move update their own bounds (BodyBoundsChanged).
  dynamics_->setForceUpdateAllAabbs(false);
  dynamics_->setInternalTickCallback(&World::PreTick, this, true);
  dynamics_->setInternalTickCallback(&World::PostTick, this, false);
  SetSolverModel(0);
  LiveWorlds().insert(this);
}

World::~World() {
  LiveWorlds().erase(this);
  for (auto& constraint : deadConstraints_) dynamics_->removeConstraint(constraint.get());
  deadConstraints_.clear();
  for (Joint* joint : joints_) {
    RemoveConstraint(joint);
    delete joint;
  }
  for (Joint* joint : deadJoints_) delete joint;
  while (first_) {
    Body* body = first_;
    Unlink(body);  // NOLINT(clang-analyzer-cplusplus.NewDelete): first_ has no prev, so first_ moves on
    RemoveFromBullet(body);
    delete body;
  }
  for (Body* body : deadBodies_) {
    RemoveFromBullet(body);
    delete body;
  }
}

World* World::LiveFromHandle(const TNewtonWorld* handle) {
  if (!handle || !LiveWorlds().count(handle)) return nullptr;
  return FromHandle(handle);
}

// ---- Bodies ----------------------------------------------------------------------

Body* World::CreateBody(Collision* collision) {
  Body* body = new Body(this, collision);
  planted::NoteNewBody(body);
  body->prev = last_;
  (last_ ? last_->next : first_) = body;
  last_ = body;
  if (Busy()) {
    Enqueue(body);
  } else {
    AddToBullet(body);
  }
  return body;
}

void World::DestroyBody(Body* body) {
  if (body->dead) return;
  body->MarkDead();
  BodyStepDataChanged(body);
  for (Joint* joint : std::vector<Joint*>(body->joints)) DetachJoint(joint);
  Unlink(body);
  if (Busy()) {
    // The step may be walking the dynamic bodies: the body leaves them when idle.
    deadBodies_.push_back(body);
    return;
  }
  SetDynamic(body, false);
  RemoveFromBullet(body);
  delete body;
}

void World::Unlink(Body* body) {
  (body->prev ? body->prev->next : first_) = body->next;
  (body->next ? body->next->prev : last_) = body->prev;
  body->prev = body->next = nullptr;
}

void World::SetDynamic(Body* body, bool dynamic) {
  if (dynamic && body->dynamicIndex < 0) {
    body->dynamicIndex = static_cast<int>(dynamicBodies_.size());
    dynamicBodies_.push_back(StepDataOf(body));
  } else if (!dynamic && body->dynamicIndex >= 0) {
    DynamicBody& moved = dynamicBodies_.back();
    moved.body->dynamicIndex = body->dynamicIndex;
    dynamicBodies_[size_t(body->dynamicIndex)] = moved;
    dynamicBodies_.pop_back();
    body->dynamicIndex = -1;
  }
}

World::DynamicBody World::StepDataOf(Body* body) {
  return {body->FrameCentre(),     body,      &body->Rigid(), body->userData, body->forceCallback,
          body->transformCallback, body->dead};
}

void World::BodyStepDataChanged(Body* body) {
  if (body->dynamicIndex >= 0) dynamicBodies_[size_t(body->dynamicIndex)] = StepDataOf(body);
}

void World::AddToBullet(Body* body) {
  if (body->inBullet || body->dead || planted::KeepsOut(body)) return;
  dynamics_->addRigidBody(&body->Rigid());
  body->inBullet = true;
  ForgetSeamsNear(body->Rigid(), *broadphase_);
  SetDynamic(body, body->IsDynamic());
}

void World::RemoveFromBullet(Body* body) {
  if (!body->inBullet) return;
  ForgetSeamsNear(body->Rigid(), *broadphase_);
  dynamics_->removeRigidBody(&body->Rigid());
  body->inBullet = false;
}

void World::Enqueue(Body* body) {
  if (body->queued) return;
  body->queued = true;
  queuedBodies_.push_back(body);
}

void World::BodyClassChanged(Body* body) {
  if (body->dead) return;
  // A body made static counts as a neighbour for seams at once, where it stands.
  if (body->inBullet) ForgetSeamsNear(body->Rigid(), *broadphase_);
  // Bullet sorts bodies into static and dynamic when they are added: add it again.
  if (Busy()) {
    body->shapeStale = true;  // re-added with its shape when idle
    Enqueue(body);
    return;
  }
  RemoveFromBullet(body);
  AddToBullet(body);
  SetDynamic(body, body->IsDynamic());
}

void World::BodyShapeChanged(Body* body) {
  if (body->dead) return;
  if (Busy()) {
    body->shapeStale = true;
    Enqueue(body);
    return;
  }
  body->ApplyShape();
  if (body->inBullet) {
    // Collision algorithms cached for the old shape must go.
    broadphase_->getOverlappingPairCache()->cleanProxyFromPairs(body->Rigid().getBroadphaseHandle(),
                                                                dispatcher_.get());
    UpdateBounds(*body);
  }
}

void World::BodyBoundsChanged(Body* body) {
  if (body->dead || !body->inBullet) return;
  NoteBodyChange();
  if (Busy()) {
    Enqueue(body);
    return;
  }
  UpdateBounds(*body);
}

void World::UpdateBounds(Body& body) {
  // A static body's seams are found anew around where it stood and where it stands.
  ForgetSeamsNear(body.Rigid(), *broadphase_);
  dynamics_->updateSingleAabb(&body.Rigid());
  ForgetSeamsNear(body.Rigid(), *broadphase_);
}

void World::Flush() {
  // Constraints first: they point at bodies about to go.
  for (auto& constraint : deadConstraints_) dynamics_->removeConstraint(constraint.get());
  deadConstraints_.clear();
  // Bodies and joints that waited, skipping those destroyed meanwhile (freed below).
  std::vector<Body*> bodies;
  bodies.swap(queuedBodies_);
  for (Body* body : bodies) {
    body->queued = false;
    if (body->dead) continue;
    if (body->shapeStale) {
      body->shapeStale = false;
      RemoveFromBullet(body);
      body->ApplyShape();
    }
    if (body->inBullet) {
      UpdateBounds(*body);
    } else {
      AddToBullet(body);
    }
    SetDynamic(body, body->IsDynamic());
  }
  std::vector<Joint*> joints;
  joints.swap(queuedJoints_);
  for (Joint* joint : joints) {
    joint->queued = false;
    if (!joint->dead) RefreshJoint(joint);
  }
  for (Joint* joint : deadJoints_) delete joint;
  deadJoints_.clear();
  for (Body* body : deadBodies_) {
    SetDynamic(body, false);
    RemoveFromBullet(body);
    delete body;
  }
  deadBodies_.clear();
}

// ---- Joints ----------------------------------------------------------------------

void World::AddJoint(Joint* joint) {
  joints_.push_back(joint);
  for (Body* body : {joint->body0, joint->body1}) {
    if (body) body->joints.push_back(joint);
  }
  RefreshJoint(joint);
}

void World::AddConstraint(Joint* joint) {
  if (joint->inBullet || !joint->Constraint()) return;
  dynamics_->addConstraint(joint->Constraint(), !joint->collide);
  joint->inBullet = true;
}

void World::RemoveConstraint(Joint* joint) {
  if (!joint->inBullet) return;
  dynamics_->removeConstraint(joint->Constraint());
  joint->inBullet = false;
}

void World::RefreshJoint(Joint* joint) {
  if (joint->dead) return;
  if (Busy()) {
    if (!joint->queued) {
      joint->queued = true;
      queuedJoints_.push_back(joint);
    }
    return;
  }
  RemoveConstraint(joint);
  joint->Rebuild();
  AddConstraint(joint);
}

void World::DetachJoint(Joint* joint) {
  if (joint->dead) return;
  for (Body* body : {joint->body0, joint->body1}) {
    if (!body) continue;
    auto& list = body->joints;
    list.erase(std::remove(list.begin(), list.end(), joint), list.end());
  }
  joint->body0 = joint->body1 = nullptr;
  joint->dead = true;
  if (!joint->Constraint()) return;
  // The constraint points at the bodies: it goes before they do.
  if (Busy()) {
    joint->Constraint()->setEnabled(false);
    deadConstraints_.push_back(joint->TakeConstraint());
  } else {
    RemoveConstraint(joint);
    joint->TakeConstraint().reset();
  }
}

void World::DestroyJoint(Joint* joint) {
  DetachJoint(joint);
  joints_.erase(std::remove(joints_.begin(), joints_.end(), joint), joints_.end());
  if (Busy()) {
    deadJoints_.push_back(joint);
  } else {
    delete joint;
  }
}

// ---- Stepping --------------------------------------------------------------------

void World::Update(float timestep) {
  // Not from inside a step or a query: Bullet would see its lists change under it.
  if (Busy() || !std::isfinite(timestep) || timestep <= 0 || planted::SkipsUpdate()) return;
  BusyScope busy(*this);
  inStep_ = true;
  timestep_ = timestep;
  struct StepEnd {
    World& w;
    ~StepEnd() { w.inStep_ = false; }
  } end{*this};
  if (planted::SkipsStepButReports()) {
    PostTick(dynamics_.get(), timestep);
    return;
  }
  dynamics_->stepSimulation(timestep, 0, timestep);
}

void World::OrderManifolds() {
  // Bullet sorts the manifolds by island with a quicksort that takes the middle one as
  // its pivot. Manifolds made as bodies arrive (islands in order, then runs of later
  // arrivals) drive that sort quadratic: 5,000 resting boxes took longer to sort than to
  // solve. Handed over in island order (a lone body's island follows its place in the
  // world), the sort finds them sorted. The manifolds this step makes come after them.
  const int n = dispatcher_->getNumManifolds();
  btPersistentManifold** manifolds = dispatcher_->getInternalManifoldPointer();
  manifoldOrder_.resize(size_t(n));
  bool ordered = true;
  for (int i = 0; i < n; ++i) {
    // Each manifold, then the bodies it names, lie apart on the heap: the tail of one a
    // few places ahead (where it keeps its bodies), then the bodies of one nearer.
    if (i + kOrderAhead < n) PrefetchManifoldTail(manifolds[i + kOrderAhead]);
    if (i + kOrderAhead / 2 < n) {
      const btPersistentManifold& near = *manifolds[i + kOrderAhead / 2];
      PrefetchLines(near.getBody0(), sizeof(btCollisionObject));
      PrefetchLines(near.getBody1(), sizeof(btCollisionObject));
    }
    const btCollisionObject* body = manifolds[i]->getBody0();
    if (body->isStaticOrKinematicObject()) body = manifolds[i]->getBody1();
    manifoldOrder_[size_t(i)] = {body->getWorldArrayIndex(), manifolds[i]};
    ordered = ordered && (i == 0 || manifoldOrder_[size_t(i - 1)].first <= manifoldOrder_[size_t(i)].first);
  }
  if (ordered) return;
  std::sort(manifoldOrder_.begin(), manifoldOrder_.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (int i = 0; i < n; ++i) {
    manifolds[i] = manifoldOrder_[size_t(i)].second;
    manifolds[i]->m_index1a = i;  // where the dispatcher finds it to release it
  }
}

void World::PreTick(btDynamicsWorld* dynamics, btScalar timestep) {
  World* w = static_cast<World*>(dynamics->getWorldUserInfo());
  w->OrderManifolds();
  // The list does not change during a step: additions and removals wait.
  BodyStepRecords& records = w->stepRecords;
  records.BeginForces();
  for (size_t i = 0; i < w->dynamicBodies_.size(); ++i) {
    const DynamicBody& d = w->dynamicBodies_[i];
    if (d.dead) continue;
    if (!d.rigid->isActive()) {
      w->KeepInDynamicTree(*d.rigid);
    } else if (records.ForceInBulk(d.forceCallback)) {
      records.AddForceRecord(d.body, d.userData, static_cast<int>(i));
    } else if (d.forceCallback) {
      d.forceCallback(d.body, timestep, 0);
    }
  }
  records.CallForces(w, timestep);
  // The force callbacks may have changed bodies: their pairs are described anew. The
  // awake bodies' records are asked for here, in one call in the order the bodies lie in
  // memory, rather than one by one as the pairs come upon them (each a cold read of the
  // body's entity: a tenth of the near callbacks' time in a settling pile). One walk hands
  // the bodies their forces and gathers those requests: the force records follow the
  // bodies' order, and a force changes no body's activation.
  w->pairRecords.ForgetAll();
  const bool describe = w->JudgesByRecords();
  const int forces = records.ForceCount();
  int r = 0;
  for (size_t i = 0; i < w->dynamicBodies_.size(); ++i) {
    // A callback may have destroyed the body: it stays allocated until the step ends.
    const DynamicBody& d = w->dynamicBodies_[i];
    if (r < forces && records.ForceSlot(r) == static_cast<int>(i)) {
      const NewtonBodyForceRecord& f = records.Force(r++);
      if (f.add != 0 && !d.dead) {
        if (f.add & 1) Body::AddForce(*d.rigid, f.force);
        if (f.add & 2) Body::AddTorque(*d.rigid, f.torque);
      }
    }
    if (describe && !d.dead && d.rigid->isActive()) w->pairRecords.Add(d.body, d.userData, *d.rigid);
  }
  if (describe) w->pairRecords.DescribeAdded();
}

void World::KeepInDynamicTree(btRigidBody& rigid) {
  // Bullet updates the bounds of awake bodies only, and its broadphase moves a body
  // whose bounds went two steps without an update from its tree of moving bodies into
  // its tree of resting ones, allocating a node there for each body that falls asleep
  // (and again when it wakes). Handing it the bounds it has keeps it where it is, as
  // Bullet's own worlds do by updating every body's bounds.
  btBroadphaseProxy* proxy = rigid.getBroadphaseHandle();
  if (proxy) broadphase_->setAabb(proxy, proxy->m_aabbMin, proxy->m_aabbMax, dispatcher_.get());
}

void World::PostTick(btDynamicsWorld* dynamics, btScalar) {
  World* w = static_cast<World*>(dynamics->getWorldUserInfo());
  BodyStepRecords& records = w->stepRecords;
  records.BeginMotions();
  float m[16];
  btVector3 lo, hi;
  for (size_t i = 0; i < w->dynamicBodies_.size(); ++i) {
    const DynamicBody& d = w->dynamicBodies_[i];
    if (d.dead) continue;
    if (d.rigid->getActivationState() == DISABLE_SIMULATION) {
      w->Readmit(*d.body);
    } else if (!d.rigid->isActive()) {
      continue;
    }
    // The box of the new pose, found once: for the world's bounds and the record.
    Body::GetAabb(*d.rigid, lo, hi);
    if (w->hasSize_ && !w->InsideWorld(lo, hi) && w->StopIfOutside(*d.body, lo, hi)) Body::GetAabb(*d.rigid, lo, hi);
    if (records.MotionInBulk(d.transformCallback)) {
      NewtonBodyMotionRecord& r = records.AddMotionRecord(d.body, d.userData);
      FromTransform(Body::OriginFrame(d.rigid->getWorldTransform(), d.centre), r.matrix);
      FromVector(lo, r.boxMin);
      FromVector(hi, r.boxMax);
      FromVector(d.rigid->getLinearVelocity(), r.velocity);
      FromVector(d.rigid->getAngularVelocity(), r.omega);
    } else if (d.transformCallback) {
      FromTransform(Body::OriginFrame(d.rigid->getWorldTransform(), d.centre), m);
      d.transformCallback(d.body, m, 0);
    }
  }
  records.CallMotions(w);
}

void World::Readmit(Body& body) {
  // Bullet takes a body out of the simulation when its box over a step reaches beyond
  // what its broadphase holds (a step of more than 1e6 m): the step left it where it
  // was, with its speed, and no later step would move it. It goes where the step would
  // have taken it, and on from there (or stops at the world's edge).
  btRigidBody& rigid = body.Rigid();
  rigid.setWorldTransform(rigid.getInterpolationWorldTransform());
  NoteBodyChange();
  body.Wake();
}

bool World::StopIfOutside(Body& body, const btVector3& lo, const btVector3& hi) {
  if (InsideWorld(lo, hi)) return false;
  // A body that left the world stops at its edge, however fast it went: back just
  // inside along each axis it left by, at rest, frozen. Its extent comes from its shape
  // as it is turned, not from its box out there, where rounding has eaten its size.
  btRigidBody& rigid = body.Rigid();
  btTransform pose = rigid.getWorldTransform();
  const btMatrix3x3& turn = pose.getBasis();
  bool turned = true;
  for (int r = 0; r < 3; ++r) turned = turned && std::isfinite(turn[r].x() + turn[r].y() + turn[r].z());
  if (!turned) pose.setBasis(btMatrix3x3::getIdentity());
  btVector3 below, above;
  rigid.getCollisionShape()->getAabb(btTransform(pose.getBasis()), below, above);
  btVector3 at = pose.getOrigin();
  for (int i = 0; i < 3; ++i) {
    // A place that is no number has no side: the low edge.
    const bool overMax = std::isfinite(at[i]) ? lo[i] > sizeMax_[i] : at[i] > 0;
    const bool underMin = std::isfinite(at[i]) ? hi[i] < sizeMin_[i] : !overMax;
    if (overMax) at[i] = sizeMax_[i] - above[i];
    if (underMin) at[i] = sizeMin_[i] - below[i];
  }
  pose.setOrigin(at);
  rigid.setWorldTransform(pose);
  rigid.setInterpolationWorldTransform(pose);
  rigid.setLinearVelocity(btVector3(0, 0, 0));
  rigid.setAngularVelocity(btVector3(0, 0, 0));
  rigid.setInterpolationLinearVelocity(btVector3(0, 0, 0));
  rigid.setInterpolationAngularVelocity(btVector3(0, 0, 0));
  // Asleep, Bullet no longer updates its bounds: the broadphase learns the new place now.
  dynamics_->updateSingleAabb(&rigid);
  NoteBodyChange();
  body.SetFrozen(true);
  return true;
}

void World::NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
  auto* a = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
  auto* b = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
  auto& own = static_cast<Dispatcher&>(dispatcher);
  World* w = own.world;
  w->pairsAhead_.Fetch(pair);
  // Both asleep or static, or bodies joined without collision: nothing to do.
  if (!own.btCollisionDispatcher::needsCollision(a, b)) return;
  // Read from the Bullet bodies (body_pair_key.h); the engine's bodies only for contacts.
  const int flags0 = BodyPairKey::Flags(*a), flags1 = BodyPairKey::Flags(*b);
  if ((flags0 | flags1) & BodyPairKey::kDead) {
    // Bullet keeps contacts between steps; a skipped pair must leave none to push with.
    w->ClearManifolds(pair);
    return;
  }
  Body* b0 = Body::FromObject(a);
  Body* b1 = Body::FromObject(b);
  // Whether the two bodies' records judge the pair and give its materials, or the
  // engine's callbacks do.
  bool recorded = false;
  int response = 1;
  if (w->JudgesByRecords()) {
    const bool recorded0 = w->pairRecords.Judges(*a);
    const bool recorded1 = w->pairRecords.Judges(*b);
    recorded = recorded0 && recorded1;
    // What the pair filter and the contacts callback would do for this pair.
    if (recorded) response = w->pairRecords.Response(*a, *b);
  }
  if (response == 0 || (!recorded && w->aabbOverlap && !w->aabbOverlap(&w->pairMaterial, b0, b1, 0))) {
    w->ClearManifolds(pair);
    return;
  }
  own.Pass(pair, a, b, info);
  btPersistentManifold* impact = (flags0 | flags1) & BodyPairKey::kMoving ? w->dynamics_->ContactsAtImpact(*a, *b)
                                                                          : nullptr;
  btManifoldArray& manifolds = w->manifolds_;
  manifolds.resize(0);
  if (pair.m_algorithm) pair.m_algorithm->getAllContactManifolds(manifolds);
  const int regular = manifolds.size();
  if (impact) manifolds.push_back(impact);
  if (manifolds.size() == 0) return;
  if (flags0 & BodyPairKey::kSurface) {
    for (int i = 0; i < manifolds.size(); ++i) SmoothSurfaceContacts(*manifolds[i], *a, *b0->Surface());
  } else if (flags1 & BodyPairKey::kSurface) {
    for (int i = 0; i < manifolds.size(); ++i) SmoothSurfaceContacts(*manifolds[i], *b, *b1->Surface());
  }
  // A static body's seams with its neighbours, met in a regular contact or at the time of
  // impact (a fast ball's contact on the next tile's edge is one).
  // A lone static body (a floor of one box or mesh) has none.
  if (a->isStaticObject() != b->isStaticObject()) {
    btCollisionObject& surface = a->isStaticObject() ? *a : *b;
    if (MayHaveSeams(surface, *w->broadphase_)) {
      const TriangleSurface* triangles = (a->isStaticObject() ? b0 : b1)->Surface();
      for (int i = 0; i < manifolds.size(); ++i) SmoothSeams(*manifolds[i], surface, triangles, *w->dynamics_);
    }
  }
  if (w->contactsProcess) {
    ContactJoint& joint = w->contacts_;
    joint.Begin(b0, b1, w->timestep_);
    if (recorded) {
      const NewtonBodyPairRecord& r0 = b0->pairRecord;
      const NewtonBodyPairRecord& r1 = b1->pairRecord;
      joint.SetPairMaterials(manifolds, r0.elasticity * r1.elasticity, r0.softness * r1.softness,
                             r0.staticFriction * r1.staticFriction, r0.kineticFriction * r1.kineticFriction,
                             response != 2);
    } else {
      for (int i = 0; i < manifolds.size(); ++i) joint.Add(manifolds[i]);
      if (!joint.Empty()) {
        w->contactsProcess(&joint, w->timestep_, 0);
        joint.RemoveMarked();
      }
    }
  }
  for (int i = 0; i < regular; ++i) w->dynamics_->Accepted(*manifolds[i]);
  if (impact) w->dynamics_->AcceptedAtImpact(*impact);
}

void World::ClearManifolds(btBroadphasePair& pair) {
  if (!pair.m_algorithm) return;
  manifolds_.resize(0);
  pair.m_algorithm->getAllContactManifolds(manifolds_);
  for (int i = 0; i < manifolds_.size(); ++i) manifolds_[i]->clearManifold();
}

void World::InvalidateCache() {
  btOverlappingPairCache* pairs = broadphase_->getOverlappingPairCache();
  for (Body* body = first_; body; body = body->next) {
    if (body->inBullet) pairs->cleanProxyFromPairs(body->Rigid().getBroadphaseHandle(), dispatcher_.get());
  }
  solver_->reset();
}

void World::SetSolverModel(int model) { dynamics_->getSolverInfo().m_numIterations = Iterations(model); }

void World::SetWorldSize(const btVector3& lo, const btVector3& hi) {
  sizeMin_ = lo;
  sizeMin_.setMin(hi);
  sizeMax_ = hi;
  sizeMax_.setMax(lo);
  hasSize_ = true;
}

}  // namespace gh::phys
