#pragma once
// Bullet's dynamics world with continuous collision that asks the engine: a body whose
// step would carry it farther than its motion threshold sweeps each of its convex parts
// from where it is to where it would go, turning as it goes, and stops where the first
// part goes a little deeper into a body that the world's sweep filter lets it collide
// with than it already was (its contacts with that body, as this step found them). It
// keeps its speed, and the contact that the next step finds there stops it. So a body
// already touching something is held only by a new part of it going in: one that lands
// on a corner and tips over is stopped again when the next corner comes down.
// Bullet's own continuous collision (a ball swept from the centre of mass, motion
// clamping and predictive contacts) asks nothing of the engine, stopping bodies at
// what the engine lets pass and at hidden terrain tiles, and lets the corners of flat
// or long bodies through thin plates: it is not used.
#include "physics/layer/layer_common.h"

namespace gh::phys {

class SweptDynamicsWorld : public btDiscreteDynamicsWorld {
public:
  SweptDynamicsWorld(World& owner, btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                     btConstraintSolver* solver, btCollisionConfiguration* configuration)
      : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration), owner_(owner) {}

  // How deep a body lies in another, by the contacts this step found between them; 0
  // when they do not touch.
  btScalar Penetration(btCollisionObject& a, btCollisionObject& b);

protected:
  void integrateTransforms(btScalar timeStep) override;
  void createPredictiveContacts(btScalar) override {}

private:
  // The share of the motion from the body's pose to `to` that it makes before the first
  // of its parts meets something; 1 when they meet nothing.
  btScalar SweepFraction(btRigidBody& rigid, const btTransform& to);

  World& owner_;
  btManifoldArray manifolds_;  // scratch of Penetration
};

// Calls f(part, placement) for every convex part of a shape, placed in `place` (the
// shape's frame for the identity); compounds are walked down to their convex members.
template <class F>
void ForEachConvexPart(const btCollisionShape& shape, const btTransform& place, F&& f) {
  if (shape.isCompound()) {
    const auto& compound = static_cast<const btCompoundShape&>(shape);
    for (int i = 0; i < compound.getNumChildShapes(); ++i)
      ForEachConvexPart(*compound.getChildShape(i), place * compound.getChildTransform(i), f);
  } else if (shape.isConvex()) {
    f(static_cast<const btConvexShape&>(shape), place);
  }
}

// Half the smallest extent of a convex part along its own axes.
btScalar HalfThickness(const btConvexShape& part);

}  // namespace gh::phys
