#pragma once
// Bullet's dynamics world with contacts found ahead of time (lookahead_contacts.h). A
// body whose points (moving and turning) may go farther in a step than a few
// millimetres is moving for that step; a pair whose bodies may close in on each other
// farther than a share of the thinner one's thinnest part (its motion threshold) gets,
// besides its regular contacts, the points that the step brings onto the other body,
// with the gap each still has, and a fast body's box in the broadphase covers all its
// step can reach. They go through the engine's pair filter and contacts callback as
// any contact does (its materials, pass-through pairs, hidden terrain tiles), and the
// solver lets each close its gap and no more. Nothing cuts a step short, so nothing
// can be held in the air. Bodies that do not move pay one test per step.
//
// The solver works on velocities; after it the world finishes the points itself: a
// point that a turn carried past its surface is put back onto it, and a point that
// arrived has its approach taken away and, when its material is elastic, the speed
// it came in with handed back as a bounce (the solver bounces none of them, lest a body
// bounce off before it arrives).
//
// Its islands are joined by contacts (contact_islands.h). Bullet's own continuous
// collision (a ball swept from the centre of mass) is not used; a body's ccd motion
// threshold holds its motion threshold, and its swept sphere radius the radius its
// points turn about its centre of mass.
#include <vector>

#include "physics/layer/contact_islands.h"
#include "physics/layer/layer_common.h"
#include "physics/layer/lookahead_contacts.h"

namespace gh::phys {

class LookaheadDynamicsWorld : public btDiscreteDynamicsWorld {
public:
  LookaheadDynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                         btCollisionConfiguration* configuration);
  ~LookaheadDynamicsWorld() override;

  // The look-ahead contacts of a pair for this step, or null when it needs none (no
  // fast body, or no point in reach). Called by the near callback for a pair it lets
  // collide, after the regular contacts.
  btPersistentManifold* ContactsAhead(btCollisionObject& a, btCollisionObject& b);
  // Called once the engine has had the manifold's contacts: the solver must not bounce
  // them (the world does, once they have arrived).
  void Accepted(btPersistentManifold& manifold);

  // Sets a body's motion threshold and turning radius from its shape.
  static void SetMotionLimits(btRigidBody& rigid);

protected:
  void createPredictiveContacts(btScalar timeStep) override;
  void updateAabbs() override;
  void integrateTransforms(btScalar timeStep) override;

private:
  // The look-ahead contacts of this step, each with what the world finishes it from.
  struct Point {
    btPersistentManifold* manifold;
    int index;
    bool moverFirst;       // the body that moves is the manifold's first
    bool round;            // the mover's part there is round
    btVector3 normal;      // from the other body toward the mover, in the other's frame
    btVector3 onOther;     // in the other's frame
    btVector3 onMover;     // in the mover's frame
    btVector3 offset;      // from the mover's centre, in the world, when found
    btScalar elasticity;   // taken from the solver
    btScalar approach;     // normal speed when found, negative when closing
    btScalar impulse = 0;  // handed out by Settle
    bool arrived = false;
  };
  struct Ends {
    btRigidBody* mover;
    btRigidBody* other;
    btVector3 normal, onMover, onOther;
  };
  // The point's gap now, with its ends.
  btScalar Gap(const Point& point, Ends& ends) const;
  void PutBack();
  void Settle();
  void Release();

  // The bodies that move in this step, with how far their points may go.
  struct Moving {
    btRigidBody* rigid;
    btScalar reach;
  };
  std::vector<Moving> moving_;
  struct Made {
    btPersistentManifold* manifold;
    const btCollisionObject* mover;
  };
  std::vector<Made> manifolds_;
  std::vector<Point> points_;
  LookaheadContacts finder_;
  btScalar timestep_ = 0;
  ContactIslands islands_;
};

}  // namespace gh::phys
