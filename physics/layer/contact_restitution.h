#pragma once
// Restitution after the step. The solver only keeps bodies from going into each other
// (it bounces nothing: a speculative contact would bounce a body before it arrives);
// once the step has moved the bodies, each contact that carried a normal impulse in the
// solve gets the bounce its elasticity gives the relative normal speed it came in with
// before the solve (faster than kThreshold), and no more: speed that the solver's
// push out of an overlap added is taken back. So a bounce never hands out energy that
// nothing gave, and a contact that only held a body still bounces nothing.
//
// Contacts at the time of impact (impact_contacts.h) are finished here too. Of those
// that carried an impulse, the ones of the first thing the fast body hit have arrived
// on it: they keep none of their approach, only the bounce (a box landing on a thin
// plate over a floor bounces as the plate gives, not as the floor under it would). One
// that a turn carried past its surface is put back onto it.
#include <vector>

#include "physics/layer/layer_common.h"
#include "physics/layer/time_of_impact.h"

namespace gh::phys {

class ContactRestitution {
public:
  // Relative normal speeds below this bounce nothing: a resting body, which gravity
  // brings in at a sixth of a metre a second every step, stays put.
  static constexpr btScalar kThreshold = btScalar(1);

  // A manifold's contacts as the engine left them (materials set, removed ones gone),
  // before the solve. `first` is, for contacts at the time of impact, how far the fast
  // body `mover` travels in the step before its impact in this pair; negative for
  // regular contacts.
  void Add(btPersistentManifold& manifold, const btCollisionObject* mover, btScalar first);
  // After the step has moved the bodies.
  void PutBack();
  void Settle();
  void Clear();

private:
  struct Point {
    btPersistentManifold* manifold;
    int index;
    bool impact;          // found at the time of impact
    bool round0, round1;  // the part of body0, body1 there is round
    bool normalOn0;       // the normal turns with body0 (else with body1)
    bool normalTurns;     // false where that body is round there: its surface keeps its place
    btVector3 normal;     // from body1 toward body0, in the frame of the body it turns with
    btVector3 solved;     // the normal as the solver used it, in the world
    btVector3 offset0;    // from body0's centre to its point, in the world, when found
    btVector3 offset1;    // the same of body1
    btScalar elasticity;  // the pair's, as the engine set it
    btScalar approach;    // relative normal speed before the solve, negative when closing
    btScalar first;       // of an impact: how far its fast body came before it
    const btCollisionObject* mover;
    // Settle's: whether it settles, the normal speed it leaves with, the least impulse
    // (taking back at most what the solver gave), and what it has handed out.
    bool settles = false;
    btScalar speed = 0, least = 0, impulse = 0;
  };
  // Where a point's two ends are now, on its normal as it is now (the surface's, which
  // PutBack goes by; Settle pushes along the normal the solver pushed along).
  struct Ends {
    btRigidBody* body0;
    btRigidBody* body1;
    btVector3 normal, on0, on1;
  };
  static btScalar Gap(const Point& point, Ends& ends);
  // Whether Settle gives the point its bounce, and the normal speed it leaves with.
  bool Target(const Point& point, btScalar& speed) const;

  std::vector<Point> points_;
  // Each fast body's first impact in the step.
  struct FirstImpact {
    const btCollisionObject* mover;
    btScalar first;
  };
  std::vector<FirstImpact> firsts_;
};

}  // namespace gh::phys
