#pragma once
// A simulating world: a Bullet dynamics world without gravity, stepped once per update
// call. Around each step it calls the engine's force-and-torque callback (before) and
// transform callback (after, for bodies that are awake), for the bodies in bulk through
// one call each with a packed record per body (body_step_records.h). Its collision
// dispatcher asks the engine's pair filter for every overlapping pair that the two
// bodies' pair records do not settle (body_pair_records.h) and hands its contacts to the
// engine's contacts callback (contact_joint.h).
//
// While a step or a query runs, the world is "busy": bodies and joints that are added,
// removed or reshaped then wait until it is idle, so Bullet never sees its lists change
// under its feet.
#include <cmath>
#include <memory>
#include <vector>

#include "physics/layer/ball_contacts.h"
#include "physics/layer/body_pair_records.h"
#include "physics/layer/body_step_records.h"
#include "physics/layer/box_box_contacts.h"
#include "physics/layer/box_part_contacts.h"
#include "physics/layer/contact_joint.h"
#include "physics/layer/continuous_dynamics_world.h"
#include "physics/layer/joint_island_solver.h"
#include "physics/layer/layer_common.h"
#include "physics/layer/pair_walk_ahead.h"
#include "physics/layer/placed_part_contacts.h"
#include "physics/layer/rigid_body_pool.h"
#include "physics/layer/round_side_contacts.h"
#include "physics/layer/surface_contacts.h"

namespace gh::phys {

class Joint;

class World : public TNewtonWorld {
public:
  // A world's pairs take their manifolds and algorithms from pools made with it
  // (Bullet's default sizes, 4,096 each: some 4.4 MB). A world that only makes
  // collisions meets no pairs and gets pools of one; past a pool, Bullet allocates.
  enum Pools { kPairPools, kShapesOnly };
  explicit World(Pools pools = kPairPools);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  static World* FromHandle(const TNewtonWorld* handle) {
    return static_cast<World*>(const_cast<TNewtonWorld*>(handle));
  }
  static World* LiveFromHandle(const TNewtonWorld* handle);

  btDiscreteDynamicsWorld& Dynamics() { return *dynamics_; }
  // Where the world's bodies keep their Bullet bodies.
  RigidBodyPool& RigidBodies() { return rigidBodies_; }

  // Bodies.
  Body* CreateBody(Collision* collision);
  void DestroyBody(Body* body);
  Body* FirstBody() const { return first_; }
  // Called by a body whose mass moved it between static and dynamic.
  void BodyClassChanged(Body* body);
  // Called by a body whose Bullet shape or bounds changed.
  void BodyShapeChanged(Body* body);
  void BodyBoundsChanged(Body* body);
  // Called when a body's user data, callbacks or centre of mass changed.
  void BodyStepDataChanged(Body* body);

  // Joints (constraints; the world owns them).
  void AddJoint(Joint* joint);
  void DestroyJoint(Joint* joint);
  // Takes a joint's constraint out (the joint stays, inert) when one of its bodies goes.
  void DetachJoint(Joint* joint);
  // Puts a joint's constraint in again after it changed (collision state, limits).
  void RefreshJoint(Joint* joint);

  void Update(float timestep);
  void InvalidateCache();
  void SetSolverModel(int model);
  void SetWorldSize(const btVector3& lo, const btVector3& hi);

  // Re-entrant critical section: a depth counter (single-threaded library).
  void Lock() { ++lockDepth_; }
  void Unlock() {
    if (lockDepth_ > 0) --lockDepth_;
  }
  int LockDepth() const { return lockDepth_; }

  float Timestep() const { return timestep_; }
  bool InStep() const { return inStep_; }

  // Busy while a step or a query runs.
  class BusyScope {
  public:
    explicit BusyScope(World& world) : world_(world) { ++world_.busy_; }
    ~BusyScope() {
      if (--world_.busy_ == 0) world_.Flush();
    }

  private:
    World& world_;
  };
  bool Busy() const { return busy_ > 0; }

  // The pair material handed to the pair filter, and the collision callbacks.
  ContactEntry pairMaterial;
  NewtonAABBOverlapCallback aabbOverlap = nullptr;
  NewtonContactsProcessCallback contactsProcess = nullptr;
  int frictionModel = 0, platformArchitecture = 0, threadsCount = 1;
  BodyStepRecords stepRecords;
  BodyPairRecords pairRecords;
  // Whether the pairs of bodies whose records say so are judged from them, not by the callbacks.
  bool JudgesByRecords() const { return pairRecords.Enabled() && aabbOverlap && contactsProcess; }

  // Raised whenever a call places, pushes or reshapes one of the world's bodies.
  void NoteBodyChange() {
    if (++bodyChanges_ == 0) bodyChanges_ = 1;  // 0 stays "never"
  }
  const unsigned* BodyChanges() const { return &bodyChanges_; }

private:
  friend class ContactDispatch;
  static void PreTick(btDynamicsWorld* dynamics, btScalar timestep);
  static void PostTick(btDynamicsWorld* dynamics, btScalar timestep);
  static void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);
  void Enqueue(Body* body);
  void Flush();
  void AddToBullet(Body* body);
  void RemoveFromBullet(Body* body);
  // Hands Bullet the body's box as it stands now.
  void UpdateBounds(Body& body);
  void Unlink(Body* body);
  void SetDynamic(Body* body, bool dynamic);
  // Whether a box lies within the world's size (inline: asked for every awake body
  // after each step; a box that is no number lies outside).
  bool InsideWorld(const btVector3& lo, const btVector3& hi) const {
    const bool finite = std::isfinite(lo.x() + lo.y() + lo.z() + hi.x() + hi.y() + hi.z());
    return finite && TestAabbAgainstAabb2(lo, hi, sizeMin_, sizeMax_);
  }
  // Stops a body whose box (lo, hi) lies outside the world at the world's edge; true
  // when it did.
  bool StopIfOutside(Body& body, const btVector3& lo, const btVector3& hi);
  // Puts a body Bullet took out of the simulation back in, where its step would have taken it.
  void Readmit(Body& body);
  void KeepInDynamicTree(btRigidBody& rigid);
  void AddConstraint(Joint* joint);
  void RemoveConstraint(Joint* joint);
  void ClearManifolds(btBroadphasePair& pair);
  // Puts the contact manifolds in island order before Bullet sorts them by island.
  void OrderManifolds();

  RigidBodyPool rigidBodies_;              // outlives every body: they are destroyed in ~World
  SurfaceContacts surfaceContacts_;        // outlives the dispatcher's pairs
  BallContacts ballContacts_;              // outlives the dispatcher's pairs
  RoundSideContacts roundContacts_;        // outlives the dispatcher's pairs
  BoxPartContacts boxPartContacts_;        // outlives the dispatcher's pairs
  BoxBoxContacts boxBoxContacts_;          // outlives the dispatcher's pairs
  PlacedPartContacts placedPartContacts_;  // outlives the dispatcher's pairs
  std::unique_ptr<btDefaultCollisionConfiguration> configuration_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<btBroadphaseInterface> broadphase_;
  std::unique_ptr<JointIslandSolver> solver_;
  std::unique_ptr<ContinuousDynamicsWorld> dynamics_;

  // A dynamic body as the passes of a step read it, side by side with the others: a pass
  // then reads one packed entry and the Bullet body, not the body's own object.
  struct DynamicBody {
    btVector3 centre;  // the body's FrameCentre
    Body* body;
    btRigidBody* rigid;
    void* userData;
    NewtonForceAndTorqueCallback forceCallback;
    NewtonTransformCallback transformCallback;
    bool dead;
  };
  static DynamicBody StepDataOf(Body* body);

  Body* first_ = nullptr;
  Body* last_ = nullptr;
  std::vector<DynamicBody> dynamicBodies_;
  std::vector<Joint*> joints_;
  unsigned bodyChanges_ = 1;
  int lockDepth_ = 0;
  int busy_ = 0;
  bool inStep_ = false;
  float timestep_ = 1.0f / 60.0f;
  bool hasSize_ = false;
  btVector3 sizeMin_, sizeMax_;

  // Waiting for the world to be idle.
  std::vector<Body*> queuedBodies_;
  std::vector<Body*> deadBodies_;
  std::vector<Joint*> queuedJoints_;
  std::vector<Joint*> deadJoints_;
  std::vector<std::unique_ptr<btTypedConstraint>> deadConstraints_;

  btManifoldArray manifolds_;                                         // scratch of the near callback
  std::vector<std::pair<int, btPersistentManifold*>> manifoldOrder_;  // scratch of OrderManifolds

  ContactJoint contacts_;
  PairWalkAhead pairsAhead_;
};

}  // namespace gh::phys
