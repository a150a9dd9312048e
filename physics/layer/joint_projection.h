#pragma once
// The equality rows of ball and hinge joints solved together and exactly, island by
// island. The iterative solver passes an impulse along a chain one link per iteration,
// and a link carries to the next only as much as its own mass can take: a 10 kg ball on
// 0.2 kg links, or a 50 kg crate on a bridge of 2 kg planks, leaves the pivots apart by
// metres whatever the iterations. Each island of bodies joined by ball and hinge joints
// gets its rows (three at a ball's or a hinge's pivot, two more keeping a hinge's axes
// aligned), and (J M^-1 J^T) x = b is solved directly by a dense LDL^T factorisation:
// - in the solve, the velocities (joint_island_solver.h): J v = 0, their projection onto
//   the joints in the bodies' masses, which takes kinetic energy away and never adds it;
// - after the integration, the positions: the gap at each row closed along M^-1 J^T
//   (the pivots meet, the axes align), which moves no velocity. Each pass is a Newton
//   step, as a turn's arc leaves the line the step foresees; passes go on until the
//   gaps are closed, each turning no body further than kFarthestTurn (a chain pulled
//   nearly straight turns its light links far to close a small gap).
// Limits, motors and contacts stay with the iterative solve. A redundant row (a bridge
// anchored at both ends closes a loop) is dropped in the factorisation. These islands
// stay with the iterative solve alone: one with more rows than kMostRows; one with a
// body also held by another kind of constraint or a limited ball joint, whose limit
// rows are shaped against its pivot rows (ball_constraint.h: a rope swinging inside its
// cone lost a few per cent of its swing in 10 s beside exact pivot rows); and a lone
// body (joints to the world or to bodies that do not move), whose rows pass no impulse
// on and whose iterative rows ask also for its pivots' drift as it turns
// (turning_drift.h), which keeps a pendulum's swing where J v = 0 takes a little of it
// every step. A body asleep, kinematic or static is fixed.
#include <vector>

#include "physics/layer/layer_common.h"

namespace gh::phys {

class JointProjection {
public:
  // The most rows an island may have to be solved directly (a chain of 42 links).
  static constexpr int kMostRows = 128;
  // Each pass of the position correction is a Newton step on the joints' gaps: a chain
  // bent little turns its light links far to close a gap, off the line the step
  // foresees. Passes stop once every gap is below kClosedGap (m, or rad).
  static constexpr int kPositionPasses = 8;
  static constexpr double kClosedGap = 1e-5;
  static constexpr btScalar kFarthestTurn = btScalar(0.1);  // rad

  // Finds the islands among the constraints; false when there are none to solve.
  bool FindIslands(btTypedConstraint* const* constraints, int count);
  // Makes and factorises the islands' systems as their bodies stand, for the solver's
  // bodies (the companions of the rigid bodies) while it solves.
  void PrepareVelocities(btAlignedObjectArray<btSolverBody>& solverBodies);
  // Makes the islands' bodies' velocities, as the solver has them, meet the joints'
  // rows; any number of times after PrepareVelocities, in the same solve.
  void CorrectVelocities(btAlignedObjectArray<btSolverBody>& solverBodies);
  // Moves the islands' bodies so that their joints close.
  void CorrectPositions();

private:
  // A constraint whose rows are solved here, and the indices of its bodies in bodies_
  // (-1: a fixed one).
  struct Link {
    btTypedConstraint* constraint;
    bool hinge;
    int a, b;
    int island;
  };
  // One row: its Jacobian on each side, the same taken through the body's inverse mass,
  // and the gap it is to close (its rate is -J v).
  struct Row {
    int a, b;
    btVector3 linearA, angularA, linearB, angularB;
    btVector3 pushLinearA, pushAngularA, pushLinearB, pushAngularB;
    double gap;
  };

  // An island's rows and their factorisation: its own, so that the solver's passes
  // factorise each island once.
  struct System {
    std::vector<Row> rows;
    std::vector<double> factor, pivots, rhs;  // L and D (factor, pivots); the solution
    std::vector<double> scaled;               // a row of L times D, while factorising
    std::vector<int> bodies;                  // the island's bodies
  };

  static const btTransform& FrameA(const Link& link);
  static const btTransform& FrameB(const Link& link);
  // A link's gaps with its bodies at ta and tb, row by row (3 for a ball, 5 for a hinge);
  // returns how many.
  static int Gaps(const Link& link, const btTransform& ta, const btTransform& tb, double* gaps);
  int IndexOf(const btRigidBody& body) const;
  int Root(int i);
  btSolverBody* SolverBody(btAlignedObjectArray<btSolverBody>& solverBodies, int k) const;
  // The rows of links_[begin, end) as their bodies stand.
  void MakeRows(int begin, int end, System& system);
  // Factorises the rows' J M^-1 J^T.
  static void Factorise(System& system);
  // Solves the factorised system for its rhs in place.
  static void Solve(System& system);

  std::vector<btRigidBody*> bodies_;                 // sorted by address
  std::vector<int> parent_;                          // union-find over bodies_
  std::vector<char> held_;                           // a body another kind of constraint holds
  std::vector<Link> links_;                          // by island once found
  std::vector<int> islandStarts_;                    // the islands solved: each a run of links_, ends last
  std::vector<System> systems_;                      // kept from step to step, so that none allocates
  std::size_t solving_ = 0;                          // the systems the solver's passes correct
  std::vector<btVector3> moveLinear_, moveAngular_;  // per body: its position change in a pass
};

}  // namespace gh::phys
