// The scenes of more_game_cases.lua built in plain Bullet, in the scene of game_scene_bullet.h.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

#include "physics/game_cases_bullet.h"
#include "physics/game_scene_bullet.h"

namespace {

using namespace game_bullet;  // NOLINT(google-build-using-namespace): the scenes' own vocabulary

// A hull of the eight corners of a w x h x d box, with a margin far below its thickness.
btConvexHullShape* HullBox(double w, double h, double d) {
  // The caller gets the hull as a raw pointer from new and hands it to Scene::Add along with the
  // turn, mass and type.
  auto* hull = new btConvexHullShape();
  // Each of the eight sign triples (sx, sy, sz) gives one corner (±w/2, ±h/2, ±d/2), so the hull's
  // points are exactly the box's corners.
  for (int sx : {-1, 1})
    for (int sy : {-1, 1})
      for (int sz : {-1, 1}) hull->addPoint(V(sx * w / 2, sy * h / 2, sz * d / 2));
  // For the 0.02 m shields below, the margin is a twentieth of the thickness; for the 0.01 m hull
  // it is a tenth.
  hull->setMargin(0.001f);
  return hull;
}
// The centre at y -0.025 plus half the 0.05 thickness puts the table's top face at y 0, which
// every depth below is measured against.
btRigidBody* Table(Scene& s) { return s.Box(100, 0.05, 100, 0, -0.025, 0); }

// Coins and cards ---------------------------------------------------------------------
constexpr double kCR = 0.0125, kCH = 0.002, kCM = 0.0075;
constexpr double kKW = 0.063, kKH = 0.001, kKD = 0.088, kKM = 0.0018;

// Five separate scenes, each built from a fresh Scene, fill the coin (k) and card (d) figures.
void CoinsAndCards(GameFigures& out) {
  {
    Scene s;
    Table(s);
    btRigidBody* coin = Cylinder(s, kCR, kCH, V(0, 0.3, 0), kCM);
    double deepest = 0;
    // The sign is flipped so that deepest grows only while part of the coin is under y 0, and it
    // keeps the worst of all 120 steps.
    s.Step(120, [&](int) { deepest = std::max(deepest, -CylinderLowest(coin, kCR, kCH)); });
    out["k01"] = Pos(coin).y();
    out["k02"] = deepest;
  }
  {
    Scene s;
    Table(s);
    // A centre at kCR + 0.05 = 0.0625 m leaves a downward-pointing rim 0.05 m above the table.
    btRigidBody* coin = Cylinder(s, kCR, kCH, V(0, kCR + 0.05, 0), kCM, 0, 90);
    SetVel(coin, V(0, -5, 0));
    double deepest = 0;
    s.Step(60, [&](int) { deepest = std::max(deepest, -CylinderLowest(coin, kCR, kCH)); });
    out["k03"] = deepest;
  }
  {
    Scene s;
    Table(s);
    btRigidBody* top = nullptr;
    // The coin centres sit at kCH/2 + i·kCH: 0.001 m for the bottom coin and 0.019 m for the
    // tenth. Each coin starts touching the one below it, and top ends up pointing at the last coin
    // made.
    for (int i = 0; i <= 9; ++i) top = Cylinder(s, kCR, kCH, V(0, kCH / 2 + i * kCH, 0), kCM);
    s.Step(180);
    // A settled stack leaves the top coin at its starting 0.019 m.
    out["k04"] = Pos(top).y();
  }
  {
    Scene s;
    Table(s);
    btRigidBody* card = s.Box(kKW, kKH, kKD, 0, 0.5, 0, kKM);
    s.Step(120);
    out["d01"] = Pos(card).y();
  }
  {
    Scene s;
    Table(s);
    btRigidBody* card = s.Box(kKW, kKH, kKD, 0, 0.3, 0, kKM);
    // A 15 m/s throw at 20 degrees below level gives 14.10 m/s along x and -5.13 m/s along y, with
    // a spin of 30 about y on top.
    SetVel(card, V(15 * std::cos(Rad(20)), -15 * std::sin(Rad(20)), 0));
    SetOmega(card, V(0, 30, 0));
    double deepest = 0;
    s.Step(60, [&](int) { deepest = std::max(deepest, -Lowest(card, kKW, kKH, kKD)); });
    out["d02"] = deepest;
  }
}

// A skateboard, swords and arrows ------------------------------------------------------
void Skateboard(GameFigures& out) {
  Scene s;
  btRigidBody* ramp = s.Box(1, 0.05, 12, 0, 0, 0, 0, 10, 0);
  Friction(ramp, 1);
  const double wr = 0.05;
  // In the ramp's own frame the deck centre sits 4 m back and 0.025 + 0.05 + 0.0005 + 0.05 =
  // 0.1255 m above the ramp's centre. The wheel centres, hung 0.05 below the deck, then sit at
  // 0.0755, so each wheel's bottom starts 0.0005 m above the ramp's top face at 0.025.
  const btVector3 at = ramp->getWorldTransform() * V(0, 0.025 + wr + 0.0005 + 0.05, -4);
  btRigidBody* deck = s.Box(0.2, 0.015, 0.8, at.x(), at.y(), at.z(), 2, 10, 0, kType2);
  deck->setDamping(0, 0);
  // This is the deck's local x in world terms. Both ends of each hinge must agree on this axle.
  const btVector3 axle = deck->getWorldTransform().getBasis() * btVector3(1, 0, 0);
  std::vector<btRigidBody*> wheels;
  for (double z : {-0.3, 0.3})
    for (double x : {-0.08, 0.08}) {
      const btVector3 mount(btScalar(x), -0.05f, btScalar(z));
      btRigidBody* w = Cylinder(s, wr, 0.04, deck->getWorldTransform() * mount, 0.15, 0, 90, kType2);
      Friction(w, 1);
      w->setDamping(0, 0);
      // The hinge joins the mount point on the deck to the wheel's centre. Because the wheel is
      // turned, its own x is not the axle, so the world axle is carried into the wheel's frame by
      // the transposed (inverse) rotation.
      s.Keep(new btHingeConstraint(*deck, *w, mount, btVector3(0, 0, 0), btVector3(1, 0, 0),
                                   w->getWorldTransform().getBasis().transpose() * axle));
      wheels.push_back(w);
    }
  const btVector3 n = ramp->getWorldTransform().getBasis() * btVector3(0, 1, 0);
  double deepest = 0;
  s.Step(120, [&](int) {
    // Pos·n is the wheel centre's distance from the plane through the ramp's centre, and the top
    // face lies 0.025 along n. A wheel centre at 0.075 therefore gives 0.05 - 0.05 = 0, and
    // anything above zero means the wheel has reached under the top face.
    for (auto* w : wheels) deepest = std::max(deepest, wr - (Pos(w).dot(n) - 0.025));
  });
  out["e01"] = Vel(deck).length();
  out["e02"] = deepest;
}

// Each arrow is a 0.7 m rod along x with a 0.01 m square section, launched along +x.
btRigidBody* Arrow(Scene& s, double x, double y, double z, double speed) {
  btRigidBody* a = s.Box(0.7, 0.01, 0.01, x, y, z, 0.05);
  Free(a);
  SetVel(a, V(speed, 0, 0));
  return a;
}

void SwordsAndArrows(GameFigures& out) {
  {
    Scene s;
    // A wall 0.1 thick centred at x 5 has faces at x 4.95 and 5.05.
    s.Box(0.1, 4, 8, 5, 0, 0);
    std::vector<btRigidBody*> swords;
    int i = 1;
    for (double speed : {40.0, 60.0, 80.0}) {
      // The post-increment puts the three swords at z -1, 1 and 3.
      btRigidBody* sword = s.Box(1, 0.01, 0.05, 0, 0, -3 + 2 * i++, 1.5);
      Free(sword);
      SetVel(sword, V(speed, 0, 0));
      SetOmega(sword, V(0, 20, 0));
      swords.push_back(sword);
    }
    // Starting at -1e30 means the figure reports how close the swords came even when none reached
    // the face.
    double deepest = -1e30;
    s.Step(60, [&](int) {
      for (auto* sword : swords)
        for (int sx : {-1, 1})
          for (int sy : {-1, 1})
            for (int sz : {-1, 1})
              deepest = std::max(deepest, double(Point(sword, sx * 0.5, sy * 0.005, sz * 0.025).x()) - 4.95);
    });
    int through = 0;
    // A sword counts as through once its centre ends beyond the wall's middle at x 5.
    for (auto* sword : swords)
      if (Pos(sword).x() > 5) ++through;
    out["x01"] = through;
    out["x02"] = deepest;
  }
  {
    Scene s;
    btRigidBody* shield = s.Add(HullBox(1, 0.02, 1), V(0, 0, 0), Turn(20, 70), 0, kType1, 0.01);
    // n is the shield's local y, its face normal, and its plane passes through the origin.
    const btVector3 n = shield->getWorldTransform().getBasis() * btVector3(0, 1, 0);
    std::vector<btRigidBody*> arrows;
    std::vector<double> side;
    // The five arrows start from x -3 at the centre and at the four (±0.2, ±0.2) offsets in y and
    // z. side records which side of the shield's plane each one starts on.
    for (const auto& at : {std::pair{0.0, 0.0}, {0.2, 0.2}, {-0.2, 0.2}, {0.2, -0.2}, {-0.2, -0.2}}) {
      arrows.push_back(Arrow(s, -3, at.first, at.second, 70));
      side.push_back(Pos(arrows.back()).dot(n));
    }
    s.Step(30);
    int through = 0;
    for (size_t i = 0; i < arrows.size(); ++i)
      if (Pos(arrows[i]).dot(n) * side[i] < 0) ++through;
    out["y01"] = through;
  }
  {
    Scene s;
    // Unlike the first shield, this one is given 5 in place of 0 and set free, so the arrow can
    // push it.
    btRigidBody* shield = s.Add(HullBox(1, 0.02, 1), V(0, 0, 0), Turn(0, 90), 5, kType1, 0.01);
    Free(shield);
    shield->setRestitution(0);
    btRigidBody* arrow = Arrow(s, -1, 0, 0, 70);
    arrow->setRestitution(0);
    s.Step(30);
    out["y02"] = Vel(shield).x();
    // y03 is the arrow's speed relative to the shield, near zero when the two move together after
    // the hit.
    out["y03"] = Vel(arrow).x() - Vel(shield).x();
  }
}

// Rolling: a long lane, the cloth, spun-up wheels and balls, a track of triangles -------
btRigidBody* LongLane(Scene& s, double spin) {
  // The lane runs from z -120 to 120 with its top at y 0, and has friction 0.2.
  Friction(s.Box(3, 0.1, 240, 0, -0.05, 0), 0.2);
  btRigidBody* ball = s.Ball(0.109, 0, 0.109, -115, 7);
  ball->setDamping(0, 0);
  // Two steps let the ball settle on the lane before it is launched.
  s.Step(2);
  SetVel(ball, V(0, 0, 8));
  SetOmega(ball, V(spin, 0, 0));
  return ball;
}

// The body, gripping the floor with friction 1 x 1, spun at 100 rad/s about x.
btRigidBody* SpinUp(Scene& s, btRigidBody* body) {
  // Both surfaces grip at 1 and damping is off, so only the contact can turn the spin into travel.
  // The two settling steps come before the spin is set.
  Friction(s.Floor(), 1);
  Friction(body, 1);
  body->setDamping(0, 0);
  s.Step(2);
  SetOmega(body, V(100, 0, 0));
  return body;
}

void Rolling(GameFigures& out) {
  {
    Scene s;
    // 8 / 0.109 ≈ 73.4 rad/s about x is the spin at which a ball moving at 8 m/s along z, with its
    // centre at 0.109, has a motionless lowest point. l02 measures drift from that same 0.109
    // height.
    btRigidBody* ball = LongLane(s, 8 / 0.109);
    double off = 0;
    s.Step(1200, [&](int) { off = std::max(off, std::fabs(Pos(ball).y() - 0.109)); });
    // l01 is the fraction of the 8 m/s launch speed that is left after 1200 steps.
    out["l01"] = Vel(ball).length() / 8;
    out["l02"] = off;
  }
  {
    Scene s;
    // A spin of -20 about x turns against the forward roll.
    btRigidBody* ball = LongLane(s, -20);
    s.Step(300);
    out["l04"] = Vel(ball).length();
  }
  {
    Scene s;
    Cloth(s);
    btRigidBody* cue = ClothBall(s, 0, -15);
    btRigidBody* object = ClothBall(s, 0, -14);
    s.Step(5);
    SetVel(cue, V(0, 0, 3));
    SetOmega(cue, V(3 / kBR, 0, 0));
    s.Step(90);
    out["a01"] = Vel(cue).z();
    out["a02"] = Vel(object).z();
  }
  {
    Scene s;
    Cloth(s);
    // Rows are spaced gap·0.866 (sin 60°) apart and offset by i - row/2, so each row nests in the
    // hollows of the row before. Rows 0 to 4 hold 15 balls, plus the cue ball at -16.
    const double gap = 2 * kBR + 0.0005;
    std::vector<btRigidBody*> balls{ClothBall(s, 0, -16)};
    for (int row = 0; row <= 4; ++row)
      for (int i = 0; i <= row; ++i) balls.push_back(ClothBall(s, (i - row / 2.0) * gap, -15 + row * gap * 0.866));
    s.Step(5);
    SetVel(balls[0], V(0, 0, 10));
    s.Step(18);
    double e = 0;
    for (auto* b : balls)
      e += 0.5 * kBM * Vel(b).length2() + 0.5 * 0.4 * kBM * kBR * kBR * b->getAngularVelocity().length2() +
           kBM * kG * (Pos(b).y() - kBR);
    // The divisor is the cue ball's launch energy at 10 m/s, so a03 is the fraction of that energy
    // the 16 balls still hold after 18 steps.
    out["a03"] = e / (0.5 * kBM * 100);
  }
  {
    Scene s;
    btRigidBody* wheel = SpinUp(s, Cylinder(s, 0.4, 0.3, V(0, 0.4, -60), 20, 0, 90));
    s.Step(180);
    const btVector3 v = Vel(wheel);
    out["u01"] = std::sqrt(v.x() * v.x() + v.z() * v.z());
  }
  {
    Scene s;
    btRigidBody* ball = SpinUp(s, s.Ball(0.1, 0, 0.1, 0, 1));
    s.Step(120);
    out["u02"] = Vel(ball).z();
  }
  {
    Scene s;
    s.Floor();
    btRigidBody* log = Cylinder(s, 0.05, 0.3, V(0, 0.05, 0), 2, 0, 90);
    const btVector3 at = Pos(log);
    s.Step(240);
    out["u04"] = (Pos(log) - at).length();
  }
  {
    Scene s;
    btRigidBody* ramp = s.Box(4, 0.2, 20, 0, 0, 0, 0, 15, 0);
    Friction(ramp, 1);
    // In the ramp's frame the wheel sits 7 m back, its centre 0.1 + 0.3 + 0.0005 above the ramp's
    // centre, and it is turned by the ramp's 15.
    btRigidBody* wheel = Cylinder(s, 0.3, 0.2, ramp->getWorldTransform() * V(0, 0.1 + 0.3 + 0.0005, -7), 10, 15, 90);
    Friction(wheel, 1);
    wheel->setDamping(0, 0);
    s.Step(120);
    out["u03"] = Vel(wheel).length();
  }
}

// A grid of 0.25 m cells, nx by nz, through place(i, j), as a triangle mesh body.
template <class Place>
void Grid(Scene& s, std::vector<std::unique_ptr<btTriangleMesh>>& meshes, int nx, int nz, Place place) {
  // Each cell (i, j) is split into two triangles along its (i+1, j)–(i, j+1) diagonal. place is
  // called for corners up to i = nx and j = nz, so the mesh holds 2·nx·nz triangles.
  auto* triangles = new btTriangleMesh();
  // Storing the mesh in meshes gives it to the caller; the shape built from it refers to it and
  // does not own it.
  meshes.emplace_back(triangles);
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < nz; ++j) {
      triangles->addTriangle(place(i, j), place(i, j + 1), place(i + 1, j));
      triangles->addTriangle(place(i + 1, j), place(i, j + 1), place(i + 1, j + 1));
    }
  Friction(s.Add(new btBvhTriangleMeshShape(triangles, true), V(0, 0, 0), btQuaternion::getIdentity(), 0, kType1, 0),
           1);
}

void TriangleTrack(GameFigures& out) {
  std::vector<std::unique_ptr<btTriangleMesh>> meshes;  // outlives the scenes that use it
  {
    Scene s;
    // This flat grid is 4 by 12 m at y 0, covering x -2 to 2 and z -6 to 6.
    Grid(s, meshes, 16, 48, [](int i, int j) { return V(-2 + 0.25 * i, 0, -6 + 0.25 * j); });
    btRigidBody* m = BigMarble(s, 0.1, kGR, -5);
    s.Step(2);
    SetVel(m, V(0, 0, 3));
    SetOmega(m, V(3 / kGR, 0, 0));
    double off = 0;
    s.Step(180, [&](int) { off = std::max(off, std::fabs(Pos(m).y() - kGR)); });
    out["g01"] = Vel(m).length() / 3;
    out["g02"] = off;
  }
  {
    Scene s;
    const double c = std::cos(Rad(20)), sn = std::sin(Rad(20));
    // Moving along j goes down the 20° slope: 0.25·j·sin down and 0.25·j·cos along z.
    Grid(s, meshes, 8, 48, [&](int i, int j) { return V(-1 + 0.25 * i, -0.25 * j * sn, 0.25 * j * c); });
    const double t = 1, a = kGR + 0.0005;
    // The point lies t = 1 m along the slope direction (0, -sn, c), lifted a = kGR + 0.0005 along
    // its normal (0, c, sn). That gives y = -t·sn + a·c and z = t·c + a·sn.
    btRigidBody* m = BigMarble(s, 0.1, -t * sn + a * c, t * c + a * sn);
    s.Step(60);
    out["g03"] = Vel(m).length();
  }
}

// Players against thin walls, a car far out --------------------------------------------
void Players(GameFigures& out) {
  {
    Scene s;
    s.Box(20, 1, 20, 0, -0.5, 0);
    // The 0.1 m wall has faces at x 0 and 0.1, and the player starts at x -0.1 walking toward it.
    s.Box(0.1, 3, 6, 0.05, 1.5, 0);
    Player p = MakePlayer(s, -0.1, 0, 0);
    p.controller->setWalkDirection(V(5 * kStep, 0, 0));
    double furthest = -1e30;
    s.Step(120, [&](int) { furthest = std::max(furthest, p.X()); });
    out["q01"] = p.X();
    out["q02"] = furthest;
  }
  {
    Scene s;
    // The floor covers z -800 to -600 with its top at y 0. The player starts 200 m above it, far
    // from the origin.
    s.Box(200, 0.05, 200, 700, -0.025, -700);
    Player p = MakePlayer(s, 700, 200, -740);
    p.controller->setWalkDirection(V(0, 0, 8 * kStep));
    double lowest = 200;
    s.Step(540, [&](int) { lowest = std::min(lowest, p.Feet()); });
    out["q03"] = p.Feet();
    // q04 is how far the feet ever got below y 0.
    out["q04"] = -lowest;
  }
  {
    Scene s;
    s.Box(20, 1, 20, 0, -0.5, 0);
    s.Box(0.02, 3, 4, 0.01, 1.5, -2 + 0.02);
    // Two walls 0.02 m thick meet in a corner at the origin, with near faces at x 0 and z 0.
    s.Box(4, 3, 0.02, -2 + 0.02, 1.5, 0.01);
    Player p = MakePlayer(s, -2, 0, -2);
    // Each component is 8·kStep/√2, so the diagonal walk totals 8·kStep.
    p.controller->setWalkDirection(V(8 * kStep / std::sqrt(2.0), 0, 8 * kStep / std::sqrt(2.0)));
    double deepest = -1e30;
    // The figure becomes positive once the player's x or z comes within 0.4 of either wall's near
    // face at 0.
    s.Step(120, [&](int) { deepest = std::max({deepest, p.X() + 0.4, p.Z() + 0.4}); });
    out["q05"] = deepest;
  }
  {
    Scene s;
    s.Box(20, 1, 20, 0, -0.5, 0);
    s.Box(0.02, 3, 6, 5.01, 1.5, 0);
    Player p = MakePlayer(s, 0, 0, 0);
    p.controller->setWalkDirection(V(30 * kStep, 0, 0));
    s.Step(60);
    out["q06"] = p.X();
  }
}

void Cars(GameFigures& out) {
  {
    Scene s;
    Road(s, 900, -100, 300);
    Car car = MakeCar(s, 900, -80);
    s.Step(60);
    // The engine drives all four wheels for 180 steps, and the force is then set back to 0 so the
    // car coasts.
    for (int i = 0; i < 4; ++i) car.vehicle->applyEngineForce(2000, i);
    s.Step(180);
    for (int i = 0; i < 4; ++i) car.vehicle->applyEngineForce(0, i);
    const double v0 = Forward(car.chassis), rest = Pos(car.chassis).y();
    double worst = 0;
    // worst is the largest change in chassis height from its height when the car started coasting.
    s.Step(300, [&](int) { worst = std::max(worst, std::fabs(Pos(car.chassis).y() - rest)); });
    out["v01"] = Forward(car.chassis) / v0;
    out["v02"] = worst;
  }
  {
    Scene s;
    s.Box(20, 0.01, 20, -900, -0.005, -900);
    Car car = MakeCar(s, -900, -900);
    s.Step(120);
    out["v03"] = Pos(car.chassis).y();
  }
}

// Dominoes, elastic floors and dead hits, a chain -------------------------------------
struct DominoRun {
  int down;
  double deepest;
};
// The first one pushed `push` times the push (none at 0), `offset` m along the row from
// its place.
DominoRun Dominoes(double push, double offset) {
  Scene s;
  Table(s);
  std::vector<btRigidBody*> row;
  // Twenty dominoes stand 0.06 m apart along z with their bottoms on the table. Only the first is
  // moved by offset.
  for (int i = 0; i <= 19; ++i) row.push_back(s.Box(0.05, 0.1, 0.01, 0, 0.05, 0.06 * i + (i ? 0 : offset), 0.02));
  if (push > 0) {
    SetOmega(row[0], V(3 * push, 0, 0));
    // Spin and velocity both scale with push: 3·push about x, and (0, 0.015, 0.15)·push.
    SetVel(row[0], V(0, 0.015 * push, 0.15 * push));
  }
  double deepest = 0;
  s.Step(240, [&](int) {
    for (auto* d : row) deepest = std::max(deepest, -Lowest(d, 0.05, 0.1, 0.01));
  });
  int down = 0;
  for (auto* d : row)
    if (Up(d).y() < 0.95) ++down;
  return {down, deepest};
}

void DominoesAndBounces(GameFigures& out) {
  // With no push at all, o01 counts dominoes that fall on their own.
  out["o01"] = Dominoes(0, 0).down;
  // The worst of nearby starts, as the script judges ours.
  int fewest = 20;
  double deepest = 0;
  // Nine runs cover every pairing of push and offset, and the fewest falls and the deepest sinking
  // across them are kept.
  for (double push : {0.95, 1.0, 1.05})
    for (double offset : {-0.001, 0.0, 0.001}) {
      const DominoRun pushed = Dominoes(push, offset);
      fewest = std::min(fewest, pushed.down);
      deepest = std::max(deepest, pushed.deepest);
    }
  out["o02"] = fewest;
  out["o03"] = deepest;
  {
    Scene s;
    s.Floor()->setRestitution(1);
    btRigidBody* crate = s.Box(1, 1, 1, 0, 2.5, 0, 10);
    crate->setRestitution(0.9f);
    crate->setDamping(0, 0);
    out["j01"] = Rise(s, crate, 0.5, 120) / 2;
  }
  {
    Scene s;
    // This wall has faces at x 2.99 and 3.01, and with restitution 0 on both sides j04 stays near
    // zero after a dead hit.
    s.Box(0.02, 4, 4, 3, 0, 0)->setRestitution(0);
    btRigidBody* ball = s.Ball(0.1, 0, 0, 0, 1);
    Free(ball);
    ball->setRestitution(0);
    SetVel(ball, V(40, 0, 0));
    s.Step(30);
    out["j04"] = std::fabs(Vel(ball).x());
  }
  {
    Scene s;
    // The 4 m floor is centred at x 0.9, under the middle of the chain, which spans x 0 to 1.8,
    // with its top at y 0.
    s.Box(4, 0.02, 4, 0.9, -0.01, 0);
    std::vector<btRigidBody*> links;
    for (int i = 0; i <= 5; ++i) {
      btRigidBody* link = Cylinder(s, 0.05, 0.3, V(0.15 + 0.3 * i, 2, 0), 2, 0, 90, kType2);
      if (!links.empty()) {
        // The pivot at x 0.3·i is the shared end of link i-1 (centre 0.3i - 0.15) and link i
        // (centre 0.3i + 0.15). Each side gets it in its own frame through the inverse transform.
        const btVector3 pivot = V(0.3 * i, 2, 0);
        s.Keep(new btPoint2PointConstraint(*links.back(), *link, links.back()->getWorldTransform().inverse() * pivot,
                                           link->getWorldTransform().inverse() * pivot));
      }
      links.push_back(link);
    }
    SetOmega(links[0], V(0, 0, Rad(120)));
    auto depth = [&] {
      double d = 0;
      for (auto* l : links) d = std::max(d, -CylinderLowest(l, 0.05, 0.3));
      return d;
    };
    double deepest = 0;
    s.Step(240, [&](int) { deepest = std::max(deepest, depth()); });
    out["z01"] = deepest;
    // z01 is the worst depth at any step, while z02 is the depth left at the end.
    out["z02"] = depth();
  }
}

// Fast hits with friction, nothing through, thin hulls -----------------------------------
btRigidBody* HitPlate(Scene& s) {
  btRigidBody* plate = s.Box(10, 0.01, 10, 0, -0.005, 0);
  Friction(plate, 0.6);
  plate->setRestitution(0.5f);
  return plate;
}

void Hits(GameFigures& out) {
  {
    Scene s;
    HitPlate(s);
    btRigidBody* ball = s.Ball(0.1, -2.6, 1.6, 0, 1);
    Free(ball);
    ball->setRestitution(1);
    // 40 m/s at 60 degrees from vertical gives 34.64 m/s along x and -20 m/s along y.
    const btVector3 v0 = V(40 * std::sin(Rad(60)), -40 * std::cos(Rad(60)), 0);
    SetVel(ball, v0);
    s.Step(20);
    const btVector3 v = Vel(ball);
    // f01 equals 1 when the x speed lost is 0.3 times the change in y speed.
    out["f01"] = std::fabs(v.x() - v0.x()) / (0.3 * std::fabs(v.y() - v0.y()));
    out["f02"] = v.x();
  }
  {
    Scene s;
    HitPlate(s)->setRestitution(0);
    btRigidBody* crate = s.Box(0.5, 0.5, 0.5, -1.5, 1.8, 0, 2);
    Free(crate);
    // If the two frictions are multiplied, 0.6 times 0.5/0.6 gives the 0.5 used as the factor in
    // f03.
    Friction(crate, 0.5 / 0.6);
    crate->setRestitution(0);
    // 30 m/s at 45 degrees is 21.21 m/s on each axis.
    const btVector3 v0 = V(30 / std::sqrt(2.0), -30 / std::sqrt(2.0), 0);
    SetVel(crate, v0);
    double deepest = 0;
    s.Step(20, [&](int) { deepest = std::max(deepest, -Lowest(crate, 0.5, 0.5, 0.5)); });
    const btVector3 v = Vel(crate);
    out["f03"] = std::fabs(v.x() - v0.x()) / (0.5 * std::fabs(v.y() - v0.y()));
    out["f04"] = deepest;
  }
  {
    Scene s;
    s.Box(20, 0.01, 20, 0, -0.005, 0);
    std::vector<btRigidBody*> bodies;
    int i = 1;
    for (double speed : {100.0, 300.0, 1000.0, 3000.0}) {
      bodies.push_back(s.Ball(0.05, -6 + 2 * i++, 5, -2, 1));
      SetVel(bodies.back(), V(0, -speed, 0));
    }
    // The counter is reset so the two boxes land at x 0 and 4.
    i = 1;
    for (double speed : {500.0, 2000.0}) {
      bodies.push_back(s.Box(0.2, 0.2, 0.2, -4 + 4 * i++, 5, 2, 1));
      SetVel(bodies.back(), V(0, -speed, 0));
    }
    s.Step(60);
    int through = 0;
    for (auto* b : bodies)
      if (Pos(b).y() < 0) ++through;
    out["i01"] = through;
  }
  {
    Scene s;
    s.Add(HullBox(0.02, 4, 4), V(0, -0.01, 0), Turn(0, 90), 0, kType1, 0.01);
    // The crate's bottom starts 0.001 above y 0, and a negative h01 is how far it sank.
    btRigidBody* crate = s.Box(1, 1, 1, 0, 0.5 + 0.001, 0, 10);
    s.Step(180);
    out["h01"] = Lowest(crate, 1, 1, 1);
  }
  {
    Scene s;
    btRigidBody* hull = s.Add(HullBox(4, 0.01, 4), V(0, 0, 0), Turn(10, 0), 0, kType1, 0.005);
    Friction(hull, 1);
    const btVector3 n = hull->getWorldTransform().getBasis() * btVector3(0, 1, 0);
    // In the tilted hull's frame, the crate centre sits 0.005 + 0.5 + 0.0005 above the hull's
    // middle, and the crate is given the same 10 turn.
    const btVector3 at = hull->getWorldTransform() * V(0, 0.005 + 0.5 + 0.0005, 0);
    btRigidBody* crate = s.Box(1, 1, 1, at.x(), at.y(), at.z(), 10, 10, 0);
    Friction(crate, 1);
    s.Step(180);
    // h02 starts at 0.0005 and turns negative once the crate sinks into the hull along n.
    out["h02"] = Pos(crate).dot(n) - 0.005 - 0.5;
  }
  {
    Scene s;
    btRigidBody* hull = s.Add(HullBox(3, 0.03, 3), V(0, 0, 0), Turn(0, 45), 0, kType1, 0.015);
    const btVector3 n = hull->getWorldTransform().getBasis() * btVector3(0, 1, 0);
    const std::vector<btRigidBody*> balls = Volley(s, 120);
    s.Step(30);
    int through = 0;
    for (auto* b : balls)
      if (Pos(b).dot(n) < 0) ++through;
    out["h04"] = through;
  }
}

}  // namespace

GameFigures RunBulletMoreGameCases() {
  // Every group writes its own keys into the one map, and no key is written by two groups.
  GameFigures out;
  CoinsAndCards(out);
  Skateboard(out);
  SwordsAndArrows(out);
  Rolling(out);
  TriangleTrack(out);
  Players(out);
  Cars(out);
  DominoesAndBounces(out);
  Hits(out);
  return out;
}
