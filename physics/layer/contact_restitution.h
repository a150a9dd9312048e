#pragma once
// Restitution after the step: the position correction, then the restitution pass. The
// solver only keeps bodies from going into each other (it bounces nothing: a speculative
// contact would bounce a body before it arrives); once the step has moved the bodies,
// each contact that carried a normal impulse in the solve gets the bounce its elasticity
// gives the relative normal speed it came in with before the solve (faster than
// kRestitutionThreshold, step_tolerances.h), and no more: speed that the solver's push
// out of an overlap added is taken back. So a bounce never hands out energy that
// nothing gave, and a contact that only held a body still bounces nothing.
//
// Contacts at the time of impact (impact_contacts.h) are finished here too. Of those
// that carried an impulse, the ones of the first thing the fast body hit have arrived
// on it: they keep none of their approach, only the bounce (a box landing on a thin
// plate over a floor bounces as the plate gives, not as the floor under it would). One
// that a turn carried past its surface is moved back onto it (the position correction).
// In the step after one stopped dead, the pair's regular contacts find the two
// kImpactSink into each other: that overlap is made good in place, not by a push the
// bodies keep as a speed (AddSettling), and the body stays where it stopped.
//
// A bounce passes on through bodies that touch (a ball struck into a row of touching
// balls): the solve moves the row as one, where the hit in fact runs down it as a train
// of two-body collisions. So the contacts between two moving bodies that touch one that
// bounces, and on through what they touch (AddTouching), give back the impulse the solve
// put through them before the bounce; once it is given, each in turn from the bounce
// outward meets what comes in as a collision of its own two bodies: the bounce its
// elasticity gives the speed it closes at then, and no more (the last ball of the row
// leaves at the cue's speed, the others stop). A two-body collision hands out no energy.
#include <vector>

#include "physics/layer/layer_common.h"
#include "physics/layer/time_of_impact.h"

namespace gh::phys {

class ContactRestitution {
public:
  // A manifold's contacts as the engine left them (materials set, removed ones gone),
  // before the solve: regular contacts, or contacts at the time of impact of the fast
  // body `mover`, which travels `travelToImpact` (m) in the step before its impact in
  // this pair.
  void AddRegular(btPersistentManifold& manifold) { Add(manifold, nullptr, -1, false); }
  void AddAtImpact(btPersistentManifold& manifold, const btCollisionObject& mover, btScalar travelToImpact) {
    Add(manifold, &mover, travelToImpact, false);
  }
  // Regular contacts of a pair whose contacts at the time of impact stopped a body dead in
  // the last step (ForEachStoppedDead), which left the two kImpactSink into each other,
  // or up to kCorrectionSlop where the body turned: that much of each overlap is taken
  // out of the solve (which would push it out at a speed the bodies keep) and made good
  // in place by the position correction. They bounce as regular contacts do.
  void AddSettling(btPersistentManifold& manifold) { Add(manifold, nullptr, -1, true); }
  // Regular contacts of two moving bodies that may pass a bounce on (kept as they are
  // unless one of them turns out to touch a body that bounces).
  void AddTouching(btPersistentManifold& manifold);
  // After the step has moved the bodies: the position correction (which reads the
  // step's contacts in `dispatcher` so as not to move a body into what holds it), then
  // the restitution pass.
  void CorrectPositions(btDispatcher& dispatcher);
  void ApplyRestitution();
  // After the restitution pass: calls `stopped` with each manifold of contacts at the
  // time of impact that held its fast body and bounced it off nothing (a body stopped
  // dead, left kImpactSink into what stopped it).
  template <typename Stopped>
  void ForEachStoppedDead(Stopped&& stopped) const;
  void Clear();

private:
  // travelToImpact is negative for regular contacts.
  void Add(btPersistentManifold& manifold, const btCollisionObject* mover, btScalar travelToImpact, bool settling);

  struct Point {
    btPersistentManifold* manifold;
    int index;
    bool impact;              // found at the time of impact
    bool settles;             // overlapping, of a pair stopped dead in the last step (AddSettling)
    bool round0, round1;      // the part of body0, body1 there is round
    bool normalOn0;           // the normal turns with body0 (else with body1)
    bool normalTurns;         // false where that body is round there: its surface keeps its place
    btVector3 normal;         // from body1 toward body0, in the frame of the body it turns with
    btVector3 solved;         // the normal as the solver used it, in the world
    btVector3 offset0;        // from body0's centre to its point, in the world, when found
    btVector3 offset1;        // the same of body1
    btScalar elasticity;      // the pair's, as the engine set it
    btScalar friction;        // the same
    btScalar approach;        // relative normal speed before the solve, negative when closing
    btScalar travelToImpact;  // of an impact: how far its fast body came before it (m)
    const btCollisionObject* mover;
    // How far the position correction has moved a settling point out (m).
    btScalar settled = 0;
    // The restitution pass's: whether it takes part, the normal speed it leaves with, the
    // least impulse (taking back at most what the solver gave), and what it has handed
    // out, along the normal and across it.
    bool restitutes = false;
    btScalar speed = 0, least = 0, impulse = 0;
    btVector3 across{0, 0, 0};
  };
  // A point's two bodies as the restitution pass pushes them, at the point's ends as they
  // were found.
  struct Pushed {
    btRigidBody* body0;
    btRigidBody* body1;
    btScalar w0, w1;  // inverse masses, 0 for one that does not move
    const btVector3& r0;
    const btVector3& r1;
    btVector3 Velocity() const;  // of end 0 relative to end 1
    // The inverse of the mass the two ends put up against a push along `way`.
    btScalar Give(const btVector3& way) const;
    void Push(const btVector3& impulse) const;  // on body0; body1 gets the opposite
  };
  // The restitution pass's friction at a point: its push across the normal, inside the
  // cone that its own push along the normal allows.
  static void Grip(Point& point, const Pushed& pushed);
  // Where a point's two ends are now, on its normal as it is now (the surface's, which
  // the position correction goes by; the restitution pass pushes along the normal the
  // solver pushed along).
  struct Ends {
    btRigidBody* body0;
    btRigidBody* body1;
    btVector3 normal, on0, on1;
  };
  static btScalar Gap(const Point& point, Ends& ends);
  // The step's manifolds with points between a moving body and a static one, by the
  // moving body.
  struct OnStatic {
    const btCollisionObject* body;
    const btPersistentManifold* manifold;
  };
  void FindRestingOnStatic(btDispatcher& dispatcher);
  // Whether moving `rigid` by `move` would take it into a static body it touches (a
  // table, a wall): a contact of the step whose gap, where the body lies now, the move
  // closes.
  bool HeldBack(const btRigidBody& rigid, const btVector3& move) const;
  // Whether the restitution pass gives the point its bounce, and the normal speed it
  // leaves with.
  bool RestitutionTarget(const Point& point, btScalar& speed) const;
  // The points of the touching contacts that a bounce reaches, in the order it reaches
  // them (outward from the bodies that bounce), into passing_.
  void FindPassing();
  bool Noted(const btPersistentManifold* manifold) const;

  std::vector<Point> points_;
  // The points the restitution pass pushes, with their bodies (kept between steps).
  struct PointPushed {
    Point* point;
    Pushed pushed;
  };
  std::vector<PointPushed> pushing_;
  // Each fast body's first impact in the step.
  struct FirstImpact {
    const btCollisionObject* mover;
    btScalar travelToImpact;  // m
  };
  std::vector<FirstImpact> firsts_;
  // Found by FindRestingOnStatic (kept between steps).
  std::vector<OnStatic> onStatic_;
  // Touching contacts as noted (AddTouching); of them, the points a bounce passes
  // through, with their bodies; and the bodies a bounce has reached.
  std::vector<btPersistentManifold*> touching_;
  std::vector<Point> passing_;
  std::vector<PointPushed> passingPushed_;
  std::vector<const btCollisionObject*> reached_;
};

template <typename Stopped>
void ContactRestitution::ForEachStoppedDead(Stopped&& stopped) const {
  // A manifold's points lie together, in the order they were added.
  const btPersistentManifold* manifold = nullptr;
  bool held = false, bounced = false;
  auto done = [&] {
    if (manifold && held && !bounced) stopped(*manifold);
  };
  for (const Point& point : points_) {
    if (!point.impact) continue;
    if (point.manifold != manifold) {
      done();
      manifold = point.manifold;
      held = bounced = false;
    }
    held = held || point.restitutes;
    bounced = bounced || (point.restitutes && point.speed > 0);
  }
  done();
}

}  // namespace gh::phys
