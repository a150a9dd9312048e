#pragma once
// Bullet's dynamics world with continuous collision by time of impact, and restitution
// after the step (contact_restitution.h).
//
// A body whose points (moving and turning) may go farther in a step than a few
// millimetres is moving for that step, and its box in the broadphase covers all its
// step can reach. A pair whose bodies may close in on each other deeper than regular
// contacts can hold (impact_sweep.h) is swept before the solve, and where the fast body
// would hit the other, the contacts at the time of impact (impact_contacts.h) go through
// the engine's pair filter and contacts callback as any contact does: its materials,
// pass-through pairs and hidden terrain tiles decide whether the body stops there. The
// solver sees only regular contacts, touching or nearly, so nothing a body passes by is
// pushed and no contact far from where the bodies meet turns one. After the solve, a
// body that hits is swept again along the motion the solve gave it, and its step ends
// where it first touches what it hits, its velocity kept: the next step's regular
// contacts stop it there, and bounce it as its elasticity gives.
//
// Its islands are joined by contacts (contact_islands.h). Bullet's own continuous
// collision (a ball swept from the centre of mass) is not used; a body's ccd motion
// threshold holds how deep it may overlap another before its impacts count, and its
// swept sphere radius the radius its points turn about its centre of mass.
#include <vector>

#include "physics/layer/contact_islands.h"
#include "physics/layer/contact_restitution.h"
#include "physics/layer/impact_contacts.h"
#include "physics/layer/layer_common.h"

namespace gh::phys {

class ContinuousDynamicsWorld : public btDiscreteDynamicsWorld {
public:
  ContinuousDynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                          btCollisionConfiguration* configuration);
  ~ContinuousDynamicsWorld() override;

  // The contacts at the time of impact of a pair for this step, or null when it needs
  // none (no fast body, or nothing hit). Called by the near callback for a pair it lets
  // collide, after the regular contacts.
  btPersistentManifold* ContactsAtImpact(btCollisionObject& a, btCollisionObject& b);
  // Called with each of a pair's manifolds once the engine has had its contacts.
  void Accepted(btPersistentManifold& manifold);

  // Sets a body's allowed overlap and turning radius from its shape.
  static void SetMotionLimits(btRigidBody& rigid);

protected:
  void createPredictiveContacts(btScalar timeStep) override;
  void updateAabbs() override;
  void integrateTransforms(btScalar timeStep) override;

private:
  // Ends each hitting body's step where it first touches what it hits.
  void StopAtImpacts(btScalar timeStep);
  void Release();

  // The bodies that move in this step, with how far their points may go.
  struct Moving {
    btRigidBody* rigid;
    btScalar reach;
  };
  std::vector<Moving> moving_;
  // A fast body and the body it hits in this step.
  struct Hit {
    btCollisionObject* mover;
    btCollisionObject* other;
  };
  // The manifolds of contacts at the time of impact made in this step, each with its hit.
  struct Made {
    btPersistentManifold* manifold;
    Hit hit;
  };
  std::vector<Made> manifolds_;
  std::vector<Hit> hits_;
  ImpactContacts finder_;
  ContactRestitution restitution_;
  btScalar timestep_ = 0;
  ContactIslands islands_;
};

}  // namespace gh::phys
