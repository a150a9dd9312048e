#pragma once
// Contacts of a part with a round side (a cylinder, a cone, a capsule) on a convex body.
// To find several points in one step, Bullet turns the smaller of the two a little
// about axes across the contact normal and keeps the closest points of each turn. On a
// round side, a turn about its length finds points ahead of and behind the line it lies
// on, a hair off the other body: a rolling wheel carries the one ahead down at the speed
// of its rim, and the solver, which takes each point to go on as it moves now, pushes
// it out as if it were going in. The wheel brakes and hops (at 30 m/s it lost a sixth
// of its speed in 2 s). Here a round side, or a rim met at a slant, touches at its one
// closest point a step, as it does in Bullet without the turns; a cylinder's rim leaning
// over a face touches it at the lowest point of the sharp rim (Bullet rounds the rim by
// the margin, and a pin tipping over stood 5 mm deep in the lane). A flat end lying on a
// face of the other body (a cylinder standing on its base, a coin on a table or on
// another coin) touches at four points of its rim clipped to that face, each with its
// own gap; a flat end facing no face is turned every way, as Bullet does, for points
// round its rim at once. A cylinder lying along the other body touches it
// along a line, met at its two ends: the cylinder turned both ways about the line
// across it, which lowers one end and moves no point ahead or behind.
//
// A cylinder's side touches only on the line under its axis: its points are moved onto
// that line (the closest points come out a little beside it), and the points of earlier
// steps that it has rolled off are dropped. Pushed up beside the line, a log lying still
// rolled away ever faster, and a rolling wheel was driven on.
//
// A box is met by the part of it near the round part (time_of_impact.h, Crop): the
// closest points of a wheel and a floor box 240 m long came out wrong now and then, and
// the wheel was thrown up.
#include <BulletCollision/CollisionDispatch/btCollisionCreateFunc.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>

#include "physics/layer/layer_common.h"

namespace gh::phys {

class RoundSideContacts {
public:
  RoundSideContacts() = default;
  RoundSideContacts(const RoundSideContacts&) = delete;
  RoundSideContacts& operator=(const RoundSideContacts&) = delete;

  // Makes the dispatcher meet each round kind here with each convex kind that the
  // configuration meets as two general convex shapes, in both orders; balls keep their
  // own pairs (ball_contacts.h), and two capsules Bullet's, which meet at one point.
  void Register(btCollisionDispatcher& dispatcher, btCollisionConfiguration& configuration);

private:
  struct CreateFunc : btCollisionAlgorithmCreateFunc {
    explicit CreateFunc(btConvexPenetrationDepthSolver* solver) : penetration(solver) {}
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& info,
                                                   const btCollisionObjectWrapper* a,
                                                   const btCollisionObjectWrapper* b) override;
    btConvexPenetrationDepthSolver* penetration;
  };
  btGjkEpaPenetrationDepthSolver penetration_;
  CreateFunc create_{&penetration_};
};

}  // namespace gh::phys
