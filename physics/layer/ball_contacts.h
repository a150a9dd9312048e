#pragma once
// Contacts of a ball on a convex body (a box, a cylinder, a hull) found at one point.
// Bullet meets such a pair as any two convex shapes, and with several points per step
// it turns the pair a little each way and keeps the points each turn finds: a ball's
// points then spread about its one true point, and their impulses spin a ball dropped
// onto a box sideways. A ball touches a convex body at one point, so its pairs meet
// without those turns.
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>

#include "physics/layer/layer_common.h"

namespace gh::phys {

class BallContacts {
public:
  BallContacts() = default;
  BallContacts(const BallContacts&) = delete;
  BallContacts& operator=(const BallContacts&) = delete;

  // Makes the dispatcher meet a ball with each convex kind that the configuration meets
  // as two general convex shapes, in both orders; the ball's own pairs (ball, triangle,
  // plane) keep theirs.
  void Register(btCollisionDispatcher& dispatcher, btCollisionConfiguration& configuration);
  // What meets a ball with a convex body at one point.
  btCollisionAlgorithmCreateFunc& OnePoint() { return onePoint_; }

private:
  btGjkEpaPenetrationDepthSolver penetration_;
  btConvexConvexAlgorithm::CreateFunc onePoint_{&penetration_};
};

}  // namespace gh::phys
