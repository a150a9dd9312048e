#pragma once
// Bullet's dynamics world with continuous collision by contacts at the time of impact
// (impact_contacts.h), and restitution after the step (contact_restitution.h).
//
// A body whose points (moving and turning) may go farther in a step than a few
// millimetres is moving for that step. A pair whose bodies may close in on each other
// in a step by more than regular contacts can hold (half the thinner one's thinnest half
// thickness) gets, besides its regular contacts, the contacts where the fast body's path
// hits the other, each a speculative contact with the gap it has when the step begins;
// a fast body's box in the broadphase covers all its step can reach. They go through
// the engine's pair filter and contacts callback as any contact does (its materials,
// pass-through pairs, hidden terrain tiles), and the solver lets each close its gap and
// no more. Nothing cuts a step short, so nothing can be held in the air; and nothing a
// body only passes by is touched. The part of a body's spin that moves its surface
// turns it by 45 degrees a step at most, as Bullet integrates it, and is held to that,
// so that the solver and the sweeps take its points' speed for what it is; a ball's spin
// and a wheel's about its axle move no point of its surface, and keep their speed.
//
// Its islands are joined by contacts (contact_islands.h). Bullet's own continuous
// collision (a ball swept from the centre of mass) is not used, nor its per-body values
// for it: each Body holds its sweep threshold, how far it may close in on another in a
// step before it needs contacts at the time of impact, and its turning radius, the
// radius its points turn about its centre of mass (0 for a ball, whose surface turning
// keeps its place).
//
// One step, in order (World::Update calls Bullet's stepSimulation once; each stage's
// owner in brackets):
//   1. Forces [World::PreTick, Bullet's pre-tick callback]: the manifolds handed over
//      in island order, the engine's force-and-torque callbacks, the pair records.
//   2. Damping, and where each body would go unhindered [predictUnconstraintMotion,
//      Bullet's pass].
//   3. Motion bounds [predictUnconstraintMotion, in the same walk]: each awake body's
//      velocities after this step's forces and torque (StepMotion::Of); a body whose
//      points may go farther than kLeastMotion is moving, with its motion bound.
//   4. Swept boxes [updateAabbs]: a moving body's box in the broadphase covers all its
//      points can reach in the step (SweptBox).
//   5. Pairs [Bullet's broadphase], then for each [World::NearCallback]: the pair
//      filter; the regular contacts [Bullet's pair algorithms; a box met by its part near
//      the other shape, box_part_contacts.h; two boxes' corners over each other's faces
//      within the contact reach for thin pairs, and a box sliding over a still one has
//      the points it slid away from found again, box_box_contacts.h]; the contacts at the time
//      of impact [ContactsAtImpact: ImpactContacts, SweepImpacts], or, for two boxes whose
//      paths hit nothing, their corners over each other's faces as far out as the pair
//      may close in, for the step alone [AddCornersOverFaces]; contacts on meshes
//      and over seams smoothed [triangle_contacts.cpp, seam_contacts.cpp]; the engine's
//      materials and contacts callback [ContactJoint]; each contact's approach speed
//      noted for the restitution pass [Accepted, AcceptedAtImpact]. The regular contacts
//      of a pair whose contacts at the time of impact stopped a body dead in the last
//      step settle: the overlap of up to kCorrectionSlop that the impact left is taken
//      out of the solve [ContactRestitution::AddSettling].
//   6. Islands, joined by contacts [ContactIslands].
//   7. The solve [Bullet's sequential impulse solver, FrictionRowsSolver,
//      StackedContactSolver, JointIslandSolver]: keeps bodies from going into each
//      other, with a second friction row where a contact rests on a slope, resting piles
//      carried from the ground up by a last pass; it bounces nothing. Islands of ball and
//      hinge joints get velocities that meet their joints' rows exactly
//      (joint_island_solver.h).
//   8. Integration [integrateTransforms]: the part of each body's spin that moves its
//      surface held to 45 degrees a step, every body moved without Bullet's clamp.
//   9. Position correction [ContactRestitution::CorrectPositions]: contacts at the time
//      of impact that a turn carried deeper than kCorrectionSlop moved back out, settling
//      contacts out of the overlap the solve did not see: in place, so that a body
//      stopped dead keeps no speed away from what stopped it; a body that would be moved
//      into a static surface it rests on (a domino on the table) is left in place.
//  10. Joints closed [JointProjection::CorrectPositions]: the islands of stage 7 moved
//      so that their pivots meet and hinge axes align, after the contacts' correction,
//      which would otherwise push a plank out of a crate and off its hinges.
//  11. The restitution pass [ContactRestitution::ApplyRestitution]: each contact gets
//      the bounce its elasticity gives its approach speed, within its friction cone; a
//      bounce runs on down a row of touching balls of equal mass, pair by pair.
//  12. The pairs whose contacts at the time of impact stopped a body dead noted for the
//      next step, the step's contacts at the time of impact and motion bounds released
//      [Release].
//  13. Actions and sleep [Bullet: updateActions, updateActivationState].
//  14. Motions [World::PostTick, Bullet's tick callback]: a body that left the world
//      stopped at its edge, the engine's transform callbacks.
#include <utility>
#include <vector>

#include "physics/layer/contact_islands.h"
#include "physics/layer/contact_restitution.h"
#include "physics/layer/impact_contacts.h"
#include "physics/layer/joint_projection.h"
#include "physics/layer/layer_common.h"

namespace gh::phys {

class Body;

class ContinuousDynamicsWorld : public btDiscreteDynamicsWorld {
public:
  ContinuousDynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                          btCollisionConfiguration* configuration);
  ~ContinuousDynamicsWorld() override;

  // The contacts at the time of impact of a pair for this step, or null when it needs
  // none (no fast body, or nothing hit). Called by the near callback for a pair it lets
  // collide, after the regular contacts.
  btPersistentManifold* ContactsAtImpact(btCollisionObject& a, btCollisionObject& b);
  // Whether a pair is swept for contacts at the time of impact in a step: its bodies
  // may close in on each other by more than its sweep threshold. Read during the step's
  // collisions.
  static bool Swept(const btCollisionObject& a, const btCollisionObject& b, btScalar timestep);
  // Called with each of a pair's regular manifolds, then with the one ContactsAtImpact
  // made for it, once the engine has had their contacts: their restitution is handed out
  // after the step.
  void Accepted(btPersistentManifold& manifold);
  void AcceptedAtImpact(btPersistentManifold& manifold);

  void removeRigidBody(btRigidBody* body) override;

  // Sets a body's sweep threshold and turning radius from its shape.
  static void SetMotionLimits(Body& body);

protected:
  void predictUnconstraintMotion(btScalar timeStep) override;
  void createPredictiveContacts(btScalar timeStep) override;
  void updateAabbs() override;
  void integrateTransforms(btScalar timeStep) override;

private:
  void Release();
  // A pair's sweep threshold (m) where its bodies may together move farther than that in
  // the step; 0 where they cannot, and its regular contacts alone hold it.
  static btScalar PairSweepThreshold(const btCollisionObject& a, const btCollisionObject& b);
  // How far bodies moving as `ma` and `mb` may close in on each other in a step (m):
  // bodies falling side by side do not.
  static btScalar Closing(const btCollisionObject& a, const StepMotion& ma, const btCollisionObject& b,
                          const StepMotion& mb, btScalar timestep);

  // The bodies that move in this step: their velocities (StepMotion::Of: the swept box
  // reads no more of it) and their motion bound (m).
  struct Moving {
    btRigidBody* rigid;
    btVector3 linear;
    btVector3 angular;
    btScalar motionBound;
  };
  std::vector<Moving> moving_;
  // The manifolds of contacts at the time of impact made in this step.
  struct Made {
    btPersistentManifold* manifold;
    const btCollisionObject* mover;
    btScalar travelToImpact;  // how far the mover travels before its first impact in the pair (m)
    bool atImpact;            // else speculative contacts of two boxes' corners (AddCornersOverFaces)
  };
  std::vector<Made> manifolds_;
  // The pairs whose contacts at the time of impact stopped a body dead in the last step
  // (and, while Release notes them, in this one), each as its two bodies in address
  // order, sorted: their regular contacts settle in the step that follows.
  using Pair = std::pair<const btCollisionObject*, const btCollisionObject*>;
  static Pair PairOf(const btCollisionObject* a, const btCollisionObject* b) {
    return a < b ? Pair{a, b} : Pair{b, a};
  }
  std::vector<Pair> stopped_, stopping_;
  ImpactContacts finder_;
  ContactRestitution restitution_;
  btScalar timestep_ = 0;
  ContactIslands islands_;
  JointProjection joints_;
};

}  // namespace gh::phys
