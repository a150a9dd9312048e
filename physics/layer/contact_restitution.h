#pragma once
// Restitution after the step. The solver only keeps bodies from going into each other
// (it bounces nothing: a speculative contact would bounce a body before it arrives);
// once the step has moved the bodies, each contact that carried a normal impulse in the
// solve gets the bounce its elasticity gives the relative normal speed it came in with
// before the solve (faster than kThreshold), and no more: speed that the solver's push
// out of an overlap added is taken back. So a bounce never hands out energy that
// nothing gave, and a contact that only held a body bounces nothing.
#include <vector>

#include "physics/layer/layer_common.h"

namespace gh::phys {

class ContactRestitution {
public:
  // Relative normal speeds below this bounce nothing: a resting body, which gravity
  // brings in at a sixth of a metre a second every step, stays put.
  static constexpr btScalar kThreshold = btScalar(1);

  // A manifold's contacts as the engine left them (materials set, removed ones gone),
  // before the solve.
  void Add(btPersistentManifold& manifold, btScalar timestep);
  // After the step has moved the bodies.
  void Settle();
  void Clear() { points_.clear(); }

private:
  struct Point {
    btPersistentManifold* manifold;
    int index;
    bool round0, round1;  // the part of body0, body1 there is round
    bool normalOn0;       // the normal turns with body0 (else with body1)
    btVector3 normal;     // from body1 toward body0, in the frame of the body it turns with
    btVector3 offset0;    // from body0's centre to its point, in the world, when found
    btVector3 offset1;    // the same of body1
    btScalar elasticity;  // the pair's, as the engine set it
    btScalar approach;    // relative normal speed before the solve, negative when closing
    // Settle's: whether it bounces, the normal speed it leaves with, the least impulse
    // (taking back at most what the solver gave), and what it has handed out.
    bool bounces = false;
    btScalar speed = 0, least = 0, impulse = 0;
  };
  // Where a point's two ends are now, on its normal as it is now.
  struct Ends {
    btRigidBody* body0;
    btRigidBody* body1;
    btVector3 normal, on0, on1;
  };
  static void Locate(const Point& point, Ends& ends);

  std::vector<Point> points_;
};

}  // namespace gh::phys
