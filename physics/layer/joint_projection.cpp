#include "physics/layer/joint_projection.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "physics/layer/ball_constraint.h"
#include "physics/layer/hinge_constraint.h"

namespace gh::phys {
namespace {

// A pivot of the factorisation at or below this share of its row's own diagonal is a
// row that the rows before it already hold (a loop closed): it is dropped.
constexpr double kDependentPivot = 1e-6;

// Only dynamic, awake bodies with mass are solved for; every other body counts as fixed ground and
// gets index -1.
bool Movable(const btRigidBody& body) {
  return !body.isStaticOrKinematicObject() && body.isActive() && body.getInvMass() > 0;
}

// A ball joint without a cone or twist limit (see the header).
bool Unlimited(const BallConstraint* ball) {
  // Each span must be at least pi; a null pointer, which any constraint other than a ball gives,
  // counts as limited.
  return ball && ball->getSwingSpan1() >= SIMD_PI && ball->getSwingSpan2() >= SIMD_PI &&
         ball->getTwistSpan() >= SIMD_PI;
}

// Products are summed in double so that the factorisation's small pivots stay accurate.
double Dot(const btVector3& a, const btVector3& b) {
  return double(a.x()) * b.x() + double(a.y()) * b.y() + double(a.z()) * b.z();
}

}  // namespace

// bodies_ is sorted by address, so a binary search finds the index; -1 means fixed, or a body that
// no ball or hinge joint moves.
int JointProjection::IndexOf(const btRigidBody& body) const {
  if (!Movable(body)) return -1;
  const auto at = std::lower_bound(bodies_.begin(), bodies_.end(), &body,
                                   [](const btRigidBody* a, const btRigidBody* b) { return a < b; });
  return at != bodies_.end() && *at == &body ? int(at - bodies_.begin()) : -1;
}

// Union-find with path halving: each node visited is pointed at its grandparent, which keeps later
// searches short.
int JointProjection::Root(int i) {
  while (parent_[std::size_t(i)] != i) {
    parent_[std::size_t(i)] = parent_[std::size_t(parent_[std::size_t(i)])];
    i = parent_[std::size_t(i)];
  }
  return i;
}

bool JointProjection::FindIslands(btTypedConstraint* const* constraints, int count) {
  bodies_.clear();
  links_.clear();
  islandStarts_.clear();
  // The bodies that ball and hinge joints move.
  for (int i = 0; i < count; ++i) {
    btTypedConstraint* c = constraints[i];
    // Only enabled ball and hinge constraints add bodies; a body reached only through other
    // constraints stays out and is treated as fixed.
    if (!c->isEnabled() || (!dynamic_cast<BallConstraint*>(c) && !dynamic_cast<HingeConstraint*>(c))) continue;
    for (btRigidBody* body : {&c->getRigidBodyA(), &c->getRigidBodyB()}) {
      if (Movable(*body)) bodies_.push_back(body);
    }
  }
  if (bodies_.empty()) return false;
  // Sorting and removing duplicates lets IndexOf binary search, and lists a body shared by two
  // joints once.
  std::sort(bodies_.begin(), bodies_.end());
  bodies_.erase(std::unique(bodies_.begin(), bodies_.end()), bodies_.end());
  parent_.resize(bodies_.size());
  held_.assign(bodies_.size(), 0);
  for (std::size_t i = 0; i < parent_.size(); ++i) parent_[i] = int(i);

  for (int i = 0; i < count; ++i) {
    btTypedConstraint* c = constraints[i];
    if (!c->isEnabled()) continue;
    const int a = IndexOf(c->getRigidBodyA()), b = IndexOf(c->getRigidBodyB());
    // A constraint between two fixed bodies adds neither a row nor a hold.
    if (a < 0 && b < 0) continue;
    const bool hinge = dynamic_cast<HingeConstraint*>(c) != nullptr;
    // Any other constraint kind reaches this branch too, since Unlimited is false for a null ball,
    // so a slider or a limited ball marks its movable bodies as held.
    if (!hinge && !Unlimited(dynamic_cast<BallConstraint*>(c))) {
      for (int k : {a, b}) {
        if (k >= 0) held_[std::size_t(k)] = 1;
      }
      continue;
    }
    links_.push_back(Link{c, hinge, a, b, 0});
    // Joins the two bodies' sets; a link to a fixed body joins nothing.
    if (a >= 0 && b >= 0) parent_[std::size_t(Root(a))] = Root(b);
  }
  // The hold is moved onto each root only after all the unions, so one held body marks its whole
  // island.
  for (std::size_t i = 0; i < held_.size(); ++i) {
    if (held_[i]) held_[std::size_t(Root(int(i)))] = 1;
  }
  // Every remaining link has at least one movable end, so it is labelled by that end's root.
  for (Link& link : links_) link.island = Root(link.a >= 0 ? link.a : link.b);
  // Sorting by island makes each island a contiguous run of links, stored in islandStarts_ as
  // pairs of begin and end.
  std::sort(links_.begin(), links_.end(), [](const Link& x, const Link& y) { return x.island < y.island; });

  for (std::size_t begin = 0; begin < links_.size();) {
    std::size_t end = begin;
    int rows = 0;
    while (end < links_.size() && links_[end].island == links_[begin].island) rows += links_[end++].hinge ? 5 : 3;
    // A lone body stays with the iterations (see the header).
    bool lone = true;
    for (std::size_t l = begin; l < end; ++l) {
      // The island is lone when every movable end is the root itself, that is one body: a door
      // hinged to the world (a = door, b = -1) stays with the iterations.
      for (int k : {links_[l].a, links_[l].b}) lone = lone && (k < 0 || k == links_[begin].island);
    }
    if (rows <= kMostRows && !lone && !held_[std::size_t(links_[begin].island)]) {
      islandStarts_.push_back(int(begin));
      islandStarts_.push_back(int(end));
    }
    begin = end;
  }
  return !islandStarts_.empty();
}

// The companion id must be in range and its slot must point back to this body; otherwise null.
btSolverBody* JointProjection::SolverBody(btAlignedObjectArray<btSolverBody>& solverBodies, int k) const {
  const int id = bodies_[std::size_t(k)]->getCompanionId();
  if (id < 0 || id >= solverBodies.size()) return nullptr;
  btSolverBody& body = solverBodies[id];
  return body.m_originalBody == bodies_[std::size_t(k)] ? &body : nullptr;
}

// systems_ is reused between calls; the first solving_ entries are the islands that are ready.
void JointProjection::PrepareVelocities(btAlignedObjectArray<btSolverBody>& solverBodies) {
  solving_ = 0;
  for (std::size_t i = 0; i < islandStarts_.size(); i += 2) {
    if (systems_.size() <= solving_) systems_.emplace_back();
    System& system = systems_[solving_];
    MakeRows(islandStarts_[i], islandStarts_[i + 1], system);
    bool solving = true;
    for (int k : system.bodies) solving = solving && SolverBody(solverBodies, k) != nullptr;
    // An island with a body missing from the pool is skipped, and since solving_ does not advance,
    // the next island reuses its slot.
    if (!solving) continue;
    Factorise(system);
    ++solving_;
  }
}

// Uses only the factors from PrepareVelocities, so the rows and masses must not change between the
// two calls.
void JointProjection::CorrectVelocities(btAlignedObjectArray<btSolverBody>& solverBodies) {
  for (std::size_t i = 0; i < solving_; ++i) {
    System& system = systems_[i];
    // J (v + M^-1 J^T x) = 0, v as the solver has it so far.
    for (std::size_t r = 0; r < system.rows.size(); ++r) {
      const Row& row = system.rows[r];
      double v = 0;
      if (row.a >= 0) {
        // Never null here: PrepareVelocities kept only systems whose every body has a solver body.
        const btSolverBody& a = *SolverBody(solverBodies, row.a);
        v += Dot(row.linearA, a.m_linearVelocity + a.m_externalForceImpulse + a.m_deltaLinearVelocity) +
             Dot(row.angularA, a.m_angularVelocity + a.m_externalTorqueImpulse + a.m_deltaAngularVelocity);
      }
      if (row.b >= 0) {
        const btSolverBody& b = *SolverBody(solverBodies, row.b);
        v += Dot(row.linearB, b.m_linearVelocity + b.m_externalForceImpulse + b.m_deltaLinearVelocity) +
             Dot(row.angularB, b.m_angularVelocity + b.m_externalTorqueImpulse + b.m_deltaAngularVelocity);
      }
      // Negated, so that the impulse found cancels the rows' current relative velocity.
      system.rhs[r] = -v;
    }
    Solve(system);
    for (std::size_t r = 0; r < system.rows.size(); ++r) {
      const Row& row = system.rows[r];
      const btScalar x = btScalar(system.rhs[r]);
      // Pushes are M^-1 J^T for each side, so x along them changes each row's velocity by exactly
      // its share.
      if (row.a >= 0) SolverBody(solverBodies, row.a)->internalApplyImpulse(row.pushLinearA, row.pushAngularA, x);
      if (row.b >= 0) SolverBody(solverBodies, row.b)->internalApplyImpulse(row.pushLinearB, row.pushAngularB, x);
    }
  }
}

void JointProjection::CorrectPositions() {
  // systems_[0] is scratch here: positions are corrected one island at a time, and solver bodies
  // are not needed.
  if (systems_.empty()) systems_.emplace_back();
  System& system = systems_[0];
  for (std::size_t i = 0; i < islandStarts_.size(); i += 2) {
    // Each pass is a linearised step rebuilt at the moved transforms; at most kPositionPasses of
    // them.
    for (int pass = 0; pass < kPositionPasses; ++pass) {
      MakeRows(islandStarts_[i], islandStarts_[i + 1], system);
      double widest = 0;
      for (std::size_t r = 0; r < system.rows.size(); ++r) {
        system.rhs[r] = system.rows[r].gap;
        widest = std::max(widest, std::fabs(system.rows[r].gap));
      }
      // The island is done once no gap is wider than kClosedGap.
      if (widest <= kClosedGap) break;
      // The gaps closed: J M^-1 J^T x = gap, each body moved by M^-1 J^T x.
      Factorise(system);
      Solve(system);
      // Only this island's bodies are zeroed, since moves are indexed over all bodies.
      for (int k : system.bodies) {
        moveLinear_[std::size_t(k)].setZero();
        moveAngular_[std::size_t(k)].setZero();
      }
      for (std::size_t r = 0; r < system.rows.size(); ++r) {
        const Row& row = system.rows[r];
        const btScalar x = btScalar(system.rhs[r]);
        if (row.a >= 0) {
          moveLinear_[std::size_t(row.a)] += row.pushLinearA * x;
          moveAngular_[std::size_t(row.a)] += row.pushAngularA * x;
        }
        if (row.b >= 0) {
          moveLinear_[std::size_t(row.b)] += row.pushLinearB * x;
          moveAngular_[std::size_t(row.b)] += row.pushAngularB * x;
        }
      }
      // A step that would turn a body far is shortened: the turn's chord leaves the
      // line the step foresees (a chain pulled nearly straight turns its links far to
      // close a small gap).
      btScalar farthest = 0;
      for (int k : system.bodies) farthest = std::max(farthest, moveAngular_[std::size_t(k)].length());
      // All bodies' steps are scaled by one share so the step keeps its direction: a turn of twice
      // kFarthestTurn gives share 0.5 for every linear and angular move.
      const btScalar share = farthest > kFarthestTurn ? kFarthestTurn / farthest : btScalar(1);
      for (int k : system.bodies) {
        btRigidBody& body = *bodies_[std::size_t(k)];
        btTransform moved = body.getCenterOfMassTransform();
        moved.getOrigin() += moveLinear_[std::size_t(k)] * share;
        const btVector3 angular = moveAngular_[std::size_t(k)] * share;
        const btScalar turn = angular.length();
        if (turn > SIMD_EPSILON) {
          // The axis-angle turn is applied on the left, in world space, and renormalised so that
          // rounding does not build up.
          btQuaternion rotation = btQuaternion(angular / turn, turn) * moved.getRotation();
          rotation.normalize();
          moved.setRotation(rotation);
        }
        body.setCenterOfMassTransform(moved);
      }
    }
  }
}

// Writes B's pivot less A's in world space, then for a hinge the cross of both axes seen along two
// directions across A's axis (0 when aligned); returns 3 or 5.
int JointProjection::Gaps(const Link& link, const btTransform& ta, const btTransform& tb, double* gaps) {
  const btTransform& frameA = FrameA(link);
  const btTransform& frameB = FrameB(link);
  const btVector3 gap = (tb * frameB.getOrigin()) - (ta * frameA.getOrigin());
  for (int axis = 0; axis < 3; ++axis) gaps[axis] = gap[axis];
  if (!link.hinge) return 3;
  // Column 2 of a frame's basis is taken as the hinge axis.
  const btVector3 axisA = ta.getBasis() * frameA.getBasis().getColumn(2);
  const btVector3 apart = axisA.cross(tb.getBasis() * frameB.getBasis().getColumn(2));
  btVector3 across[2];
  btPlaneSpace1(axisA, across[0], across[1]);
  gaps[3] = apart.dot(across[0]);
  gaps[4] = apart.dot(across[1]);
  return 5;
}

const btTransform& JointProjection::FrameA(const Link& link) {
  return link.hinge ? static_cast<const HingeConstraint*>(link.constraint)->getAFrame()
                    : static_cast<const BallConstraint*>(link.constraint)->getAFrame();
}

const btTransform& JointProjection::FrameB(const Link& link) {
  return link.hinge ? static_cast<const HingeConstraint*>(link.constraint)->getBFrame()
                    : static_cast<const BallConstraint*>(link.constraint)->getBFrame();
}

void JointProjection::MakeRows(int begin, int end, System& system) {
  system.rows.clear();
  system.bodies.clear();
  // moveLinear_ and moveAngular_ are sized to all bodies because rows name bodies by their index
  // in bodies_.
  moveLinear_.resize(bodies_.size());
  moveAngular_.resize(bodies_.size());
  for (int l = begin; l < end; ++l) {
    const Link& link = links_[std::size_t(l)];
    const btRigidBody& ra = link.constraint->getRigidBodyA();
    const btRigidBody& rb = link.constraint->getRigidBodyB();
    const btTransform& ta = ra.getCenterOfMassTransform();
    const btTransform& tb = rb.getCenterOfMassTransform();
    double gaps[5];
    Gaps(link, ta, tb, gaps);
    const btVector3 armA = ta.getBasis() * FrameA(link).getOrigin();
    const btVector3 armB = tb.getBasis() * FrameB(link).getOrigin();
    const btVector3 zero(0, 0, 0);
    auto add = [&](const btVector3& linear, const btVector3& angularA, const btVector3& angularB, double gap) {
      // B's side is negated, so a row reads A's pivot velocity less B's; a fixed end keeps zero
      // pushes and never moves.
      Row row{link.a, link.b, linear, angularA, -linear, -angularB, zero, zero, zero, zero, gap};
      if (row.a >= 0) {
        row.pushLinearA = row.linearA * ra.getInvMass();
        // The angular push uses the world inverse inertia, so the rows hold only at the transforms
        // they were made at.
        row.pushAngularA = ra.getInvInertiaTensorWorld() * row.angularA;
      }
      if (row.b >= 0) {
        row.pushLinearB = row.linearB * rb.getInvMass();
        row.pushAngularB = rb.getInvInertiaTensorWorld() * row.angularB;
      }
      system.rows.push_back(row);
    };
    // Each island's body is some link's A or B; a link's bodies are listed once, by the
    // first link that has them as its A or B (a chain lists each twice at most).
    for (int k : {link.a, link.b}) {
      if (k >= 0 && std::find(system.bodies.begin(), system.bodies.end(), k) == system.bodies.end())
        system.bodies.push_back(k);
    }
    // The pivots meet: the gap (B's pivot less A's) closes along each axis as A's pivot
    // moves toward B's.
    for (int axis = 0; axis < 3; ++axis) {
      btVector3 e(0, 0, 0);
      e[axis] = 1;
      // Pivot A moves along e at v.e + w.(armA x e), which gives the angular term.
      add(e, armA.cross(e), armB.cross(e), gaps[axis]);
    }
    if (!link.hinge) continue;
    // The axes stay aligned: a.cross(b) falls across the axis as A turns against B.
    btVector3 across[2];
    btPlaneSpace1(ta.getBasis() * FrameA(link).getBasis().getColumn(2), across[0], across[1]);
    // Both sides use the same direction: the row measures A's spin against B's across the axis.
    for (int k = 0; k < 2; ++k) add(zero, across[k], across[k], gaps[3 + k]);
  }
  const std::size_t n = system.rows.size();
  system.rhs.resize(n);
  system.pivots.resize(n);
  // The factor is dense n by n; only its lower half is used.
  system.factor.resize(n * n);
  system.scaled.resize(n);
}

void JointProjection::Factorise(System& system) {
  const std::vector<Row>& rows = system.rows;
  std::vector<double>& factor = system.factor;
  std::vector<double>& pivots = system.pivots;
  std::vector<double>& scaled = system.scaled;
  const std::size_t n = rows.size();
  // The lower half of J M^-1 J^T: rows meet only through a body they share.
  for (std::size_t i = 0; i < n; ++i) {
    const Row& ri = rows[i];
    for (std::size_t j = 0; j <= i; ++j) {
      const Row& rj = rows[j];
      double sum = 0;
      if (ri.a >= 0) {
        // Two rows meet only where they move a common body: a row's own diagonal is the sum over
        // both its ends.
        if (ri.a == rj.a) sum += Dot(ri.linearA, rj.pushLinearA) + Dot(ri.angularA, rj.pushAngularA);
        if (ri.a == rj.b) sum += Dot(ri.linearA, rj.pushLinearB) + Dot(ri.angularA, rj.pushAngularB);
      }
      if (ri.b >= 0) {
        if (ri.b == rj.a) sum += Dot(ri.linearB, rj.pushLinearA) + Dot(ri.angularB, rj.pushAngularA);
        if (ri.b == rj.b) sum += Dot(ri.linearB, rj.pushLinearB) + Dot(ri.angularB, rj.pushAngularB);
      }
      factor[i * n + j] = sum;
    }
  }
  // L D L^T in place: the unit lower L below the diagonal, D in pivots (0 for a
  // dropped row, whose column of L is 0 too).
  for (std::size_t k = 0; k < n; ++k) {
    double* rowK = &factor[k * n];
    // Row k of L times D, once for the rows below.
    for (std::size_t j = 0; j < k; ++j) scaled[j] = rowK[j] * pivots[j];
    const double diagonal = rowK[k];
    double d = diagonal;
    for (std::size_t j = 0; j < k; ++j) d -= rowK[j] * scaled[j];
    // The negated test also drops a NaN pivot: a diagonal of 2 with d of 1e-7 falls under 2e-6 and
    // is dropped.
    const bool dependent = !(d > kDependentPivot * diagonal);
    pivots[k] = dependent ? 0 : d;
    for (std::size_t i = k + 1; i < n; ++i) {
      double* rowI = &factor[i * n];
      if (dependent) {
        rowI[k] = 0;
        continue;
      }
      double s = rowI[k];
      for (std::size_t j = 0; j < k; ++j) s -= rowI[j] * scaled[j];
      // Entry of L, using the scaled row k computed above.
      rowI[k] = s / d;
    }
  }
}

// Overwrites rhs with x: forward substitution with unit L, division by D (a dropped row gets 0, so
// it pushes nothing), then back substitution with L^T.
void JointProjection::Solve(System& system) {
  const std::vector<double>& factor = system.factor;
  std::vector<double>& x = system.rhs;
  const std::size_t n = x.size();
  for (std::size_t i = 0; i < n; ++i) {
    const double* rowI = &factor[i * n];
    for (std::size_t j = 0; j < i; ++j) x[i] -= rowI[j] * x[j];
  }
  for (std::size_t i = 0; i < n; ++i) x[i] = system.pivots[i] != 0 ? x[i] / system.pivots[i] : 0;
  for (std::size_t i = n; i-- > 0;) {
    // factor[j * n + i] is L at (j, i), that is L^T at (i, j), so L^T is read from the lower half.
    for (std::size_t j = i + 1; j < n; ++j) x[i] -= factor[j * n + i] * x[j];
  }
}

}  // namespace gh::phys
