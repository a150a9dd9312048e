// The scenes of game_cases.lua built in plain Bullet, in the scene of game_scene_bullet.h.
#include "physics/game_cases_bullet.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "physics/game_scene_bullet.h"

namespace {

using namespace game_bullet;  // NOLINT(google-build-using-namespace): the scenes' own vocabulary

// Billiards ---------------------------------------------------------------------------
btRigidBody* Pool(Scene& s, double x, double y, double z, double e = 1, double f = 0) {
  // A billiard ball of kBR and kBM. Restitution defaults to 1 and friction to 0, so unless the
  // caller says otherwise it bounces fully and slides freely.
  btRigidBody* b = s.Ball(kBR, x, y, z, kBM);
  b->setRestitution(btScalar(e));
  Friction(b, f);
  return b;
}

void Billiards(GameFigures& out) {
  {
    Scene s;
    btRigidBody* cue = Pool(s, 0, 0, 0);
    btRigidBody* object = Pool(s, 0, 0, 0.2);
    Free(cue);
    Free(object);
    // A head-on hit at 3 m/s, with restitution 1 and equal masses. b01 is the object ball's speed
    // after 30 steps.
    SetVel(cue, btVector3(0, 0, 3));
    s.Step(30);
    out["b01"] = Vel(object).length();
  }
  {
    Scene s;
    btRigidBody* cue = Pool(s, 0, 0, -0.3, 1, 0.2);
    std::vector<btRigidBody*> balls{cue};
    double gap = 2 * kBR + 0.0005;
    for (int row = 0; row <= 2; ++row)
      for (int i = 0; i <= row; ++i) balls.push_back(Pool(s, (i - row / 2.0) * gap, 0, row * gap * 0.866, 1, 0.2));
    for (auto* b : balls) Free(b);
    SetVel(cue, btVector3(0, 0, 5));
    s.Step(60);
    btVector3 p(0, 0, 0);
    double e = 0;
    // Momentum and kinetic energy are summed over the cue and all six rack balls. b03 and b04
    // divide them by the cue's starting kBM x 5 and 0.5 kBM x 25.
    for (auto* b : balls) {
      p += kBM * Vel(b);
      e += 0.5 * kBM * Vel(b).length2();
    }
    out["b03"] = p.length() / (kBM * 5);
    out["b04"] = e / (0.5 * kBM * 25);
  }
  auto cushion = [](Scene& s, double e, double f) {
    // A 0.1 m cushion centred at x 0.55, so its face is the plane x = 0.5.
    btRigidBody* c = s.Box(0.1, 1, 4, 0.55, 0, 0);
    c->setRestitution(btScalar(e));
    Friction(c, f);
  };
  {
    Scene s;
    cushion(s, 0.8, 0);
    btRigidBody* ball = Pool(s, 0.3, 0, 0);
    Free(ball);
    SetVel(ball, btVector3(2, 0, 2));
    s.Step(30);
    // The rebound x speed over the incoming 2, the pair's restitution of 0.8 x 1.
    out["b05"] = -Vel(ball).x() / 2;
  }
  {
    Scene s;
    cushion(s, 0.8, 0.5);
    btRigidBody* ball = Pool(s, 0.3, 0, 0, 1, 0.5);
    Free(ball);
    btVector3 v0(btScalar(10 / std::sqrt(2.0)), 0, btScalar(10 / std::sqrt(2.0)));
    SetVel(ball, v0);
    s.Step(10);
    btVector3 v = Vel(ball);
    // The change in speed along the cushion over 0.25 times the change across it. 0.25 is the
    // product of the two 0.5 frictions, so 1 means the cushion's friction reached its full Coulomb
    // limit during the bounce.
    out["b07"] = std::fabs(v.z() - v0.z()) / (0.25 * std::fabs(v.x() - v0.x()));
    out["b08"] = v.z();
  }
  {
    Scene s;
    Friction(s.Box(4, 0.1, 40, 0, -0.05, 0), 1);
    // The ball rests on a friction-1 floor whose top is y = 0. It starts at 2 m/s with no spin, so
    // it slides until the cloth turns it. b10 compares the speed 5 s later with b09's speed at 2
    // s.
    btRigidBody* ball = Pool(s, 0, kBR, -15, 0, 0.2);
    ball->setDamping(0, 0);
    s.Step(5);
    SetVel(ball, btVector3(0, 0, 2));
    s.Step(120);
    double at2 = Vel(ball).length();
    out["b09"] = at2;
    s.Step(300);
    out["b10"] = Vel(ball).length() / at2;
  }
}

// Bowling -----------------------------------------------------------------------------
constexpr double kPR = 0.06, kPH = 0.38, kPM = 1.5;
// Rack positions as (x, z offset): four rows 0.26 apart, with pins 0.3 apart within a row.
const double kPins[10][2] = {{0, 0},      {-0.15, 0.26}, {0.15, 0.26},  {-0.3, 0.52}, {0, 0.52},
                             {0.3, 0.52}, {-0.45, 0.78}, {-0.15, 0.78}, {0.15, 0.78}, {0.45, 0.78}};
// A 1.05 m lane whose top is y = 0, running from z -10 to 30, with friction 0.2.
void Lane(Scene& s) { Friction(s.Box(1.05, 0.1, 40, 0, -0.05, 10), 0.2); }
btRigidBody* Bowl(Scene& s, double x, double z, double speed) {
  btRigidBody* ball = s.Ball(0.109, x, 0.109, z, 7);
  ball->setDamping(0, 0);
  // This steps the whole scene twice, so the resting ball settles before it gets its speed along
  // z.
  s.Step(2);
  SetVel(ball, btVector3(0, 0, btScalar(speed)));
  return ball;
}
btRigidBody* Pin(Scene& s, double x, double z) {
  // The cylinder's half extents put its axis along local y, standing upright with its base on the
  // lane.
  return s.Add(new btCylinderShape(btVector3(btScalar(kPR), btScalar(kPH / 2), btScalar(kPR))),
               btVector3(btScalar(x), btScalar(kPH / 2), btScalar(z)), btQuaternion::getIdentity(), kPM, kType1, kPR);
}
int Down(const btRigidBody* pin, double x, double z) {
  btVector3 up = pin->getWorldTransform().getBasis() * btVector3(0, 1, 0);
  btVector3 p = Pos(pin);
  // A pin counts as down if its axis has tilted until its y part is below 0.9 (about 26 degrees),
  // or its centre has moved more than 5 cm sideways from its rack spot.
  return (up.y() < 0.9 || Len(p.x() - x, 0, p.z() - z) > 0.05) ? 1 : 0;
}
std::vector<btRigidBody*> Rack(Scene& s, double z) {
  std::vector<btRigidBody*> pins;
  for (const auto& p : kPins) pins.push_back(Pin(s, p[0], z + p[1]));
  return pins;
}
double Fallen(const std::vector<btRigidBody*>& pins, double z) {
  int n = 0;
  // Pins are pushed in kPins order by Rack, so entry i is compared with rack spot i.
  for (size_t i = 0; i < pins.size(); ++i) n += Down(pins[i], kPins[i][0], z + kPins[i][1]);
  return n;
}

void Bowling(GameFigures& out) {
  {
    Scene s;
    Lane(s);
    btRigidBody* ball = Bowl(s, 0, -9, 8);
    s.Step(180);
    out["w01"] = Vel(ball).length();
  }
  {
    Scene s;
    Lane(s);
    auto pins = Rack(s, 18);
    s.Step(180);
    // No ball is thrown, so w03 counts pins that fall on their own within 3 s.
    out["w03"] = Fallen(pins, 18);
  }
  {
    Scene s;
    Lane(s);
    auto pins = Rack(s, 18);
    // A ball 5 cm off centre at 8 m/s. w04 counts the pins down after 5 s.
    Bowl(s, 0.05, -9, 8);
    s.Step(300);
    out["w04"] = Fallen(pins, 18);
  }
  {
    Scene s;
    Lane(s);
    btRigidBody* pin = Pin(s, 0, 5);
    s.Step(30);
    btVector3 before = Pos(pin);
    // The ball's path passes 2 cm clear of the pin's side. w05 is how far the settled pin moved
    // anyway.
    Bowl(s, kPR + 0.02 + 0.109, -5, 8);
    s.Step(120);
    out["w05"] = (Pos(pin) - before).length();
  }
}

// Marble run --------------------------------------------------------------------------
constexpr double kMR = 0.02, kMM = 0.084;
btRigidBody* Marble(Scene& s, double x, double y, double z) {
  btRigidBody* m = s.Ball(kMR, x, y, z, kMM);
  m->setDamping(0, 0);
  m->setRestitution(0);
  return m;
}

void MarbleRun(GameFigures& out) {
  std::vector<std::unique_ptr<btTriangleMesh>> meshes;  // outlives the scenes that use it
  {
    Scene s;
    Friction(s.Box(0.3, 0.05, 6, 0, 0, 0, 0, 30, 0), 1);
    btVector3 n(0, btScalar(std::cos(Rad(30))), btScalar(std::sin(Rad(30))));
    btVector3 up(0, btScalar(std::sin(Rad(30))), btScalar(-std::cos(Rad(30))));
    // The marble is placed on the ramp's top face (half thickness 0.025), kMR + 0.5 mm out along
    // the normal n and 2 m up the incline.
    btVector3 at = n * btScalar(0.025 + kMR + 0.0005) + up * 2;
    btRigidBody* m = Marble(s, at.x(), at.y(), at.z());
    Friction(m, 1);
    double deepest = 0;
    // The depth is kMR less the centre's height above the face along n.
    s.Step(30, [&](int) { deepest = std::max(deepest, kMR - (Pos(m).dot(n) - 0.025)); });
    out["m01"] = Vel(m).length();
    out["m02"] = deepest;
  }
  {
    Scene s;
    const double R = 2;
    const int N = 96;
    auto* triangles = new btTriangleMesh();
    meshes.emplace_back(triangles);
    auto vertex = [&](int i, double x) {
      double phi = 2 * kPi * i / N;
      // Points on a circle of radius R centred at (0, R, 0), starting at the origin. i = N/2 is
      // the top of the loop at height 2R.
      return btVector3(btScalar(x), btScalar(R - R * std::cos(phi)), btScalar(R * std::sin(phi)));
    };
    for (int i = 1; i <= N; ++i) {
      // Two triangles per segment cover the 0.4 m width between x = -0.2 and 0.2.
      triangles->addTriangle(vertex(i - 1, -0.2), vertex(i, -0.2), vertex(i - 1, 0.2));
      triangles->addTriangle(vertex(i - 1, 0.2), vertex(i, -0.2), vertex(i, 0.2));
    }
    Friction(s.Add(new btBvhTriangleMeshShape(triangles, true), btVector3(0, 0, 0), btQuaternion::getIdentity(), 0,
                   kType1, 0),
             1);
    // A ball of 30 cm: a marble rolling at this speed turns further in a step than Bullet allows.
    const double r = 0.3;
    btRigidBody* m = s.Ball(r, 0, r + 0.0005, -0.1, 1);
    m->setDamping(0, 0);
    m->setRestitution(0);
    Friction(m, 1);
    s.Step(2);
    SetVel(m, btVector3(0, 0, 10));
    SetOmega(m, btVector3(btScalar(10 / r), 0, 0));  // rolling, not sliding
    double top = 0;
    s.Step(120, [&](int) { top = std::max(top, double(Pos(m).y())); });
    // The ball's centre can rise at most to 2R - r inside the loop, so 1 means it went fully
    // round.
    out["m04"] = top / (2 * R - r);
  }
  {
    Scene s;
    const double c = std::cos(Rad(45)), sn = std::sin(Rad(45)), L = 0.5;
    for (int side : {1, -1}) {
      double dx = side * c, dy = sn, nx = -side * sn, ny = c;
      // Two 0.5 m plates at plus and minus 45 degrees form a V, with their lower ends 0.03 either
      // side of x = 0.
      s.Box(L, 0.01, 0.5, side * 0.03 + dx * L / 2 - nx * 0.005, dy * L / 2 - ny * 0.005, 0, 0, 0, side * 45);
    }
    std::vector<btRigidBody*> marbles;
    for (int i = 0; i <= 7; ++i) marbles.push_back(Marble(s, i % 2 == 0 ? 0.2 : -0.2, 0.5, -0.2 + i * 0.055));
    // Where each marble first passes below the plates: under the slot, or outside.
    std::vector<bool> below(marbles.size(), false);
    // Only a marble whose first pass below -0.03 is within 0.1 of the centre counts as having gone
    // through the slot.
    int n = 0;
    s.Step(120, [&](int) {
      for (size_t i = 0; i < marbles.size(); ++i)
        if (!below[i] && Pos(marbles[i]).y() < -0.03) {
          below[i] = true;
          if (std::fabs(Pos(marbles[i]).x()) < 0.1) ++n;
        }
    });
    out["m05"] = n;
  }
  {
    Scene s;
    s.Box(2, 0.002, 2, 0, -0.001, 0);
    std::vector<btRigidBody*> marbles;
    for (int i = 0; i <= 4; ++i) {
      marbles.push_back(Marble(s, -0.4 + i * 0.2, 0.3, 0));
      SetVel(marbles.back(), btVector3(0, -30, 0));
    }
    s.Step(30);
    int n = 0;
    for (auto* m : marbles)
      if (Pos(m).y() < 0) ++n;
    out["m06"] = n;
  }
}

// A car on a large map ----------------------------------------------------------------

void Cars(GameFigures& out) {
  {
    Scene s;
    Road(s, 0, -100, 100);
    Car car = MakeCar(s, 0, 0);
    s.Step(120);
    // The chassis height after 2 s of resting near the origin; c02 is the same at x 900, z 900.
    out["c01"] = Pos(car.chassis).y();
  }
  {
    Scene s;
    Road(s, 900, 800, 1000);
    Car car = MakeCar(s, 900, 900);
    s.Step(120);
    out["c02"] = Pos(car.chassis).y();
  }
  for (double x : {0.0, 900.0}) {
    Scene s;
    Road(s, x, 600, 1000);
    Car car = MakeCar(s, x, 680);
    s.Step(60);
    for (int i = 0; i < 4; ++i) car.vehicle->applyEngineForce(2000, i);
    s.Step(120);
    // Four forces of 2000 N for 2 s after 1 s of settling give c03 near the origin and c06 at x
    // 900. Only the x = 0 run goes on to coast.
    double v0 = Forward(car.chassis);
    out[x == 0 ? "c03" : "c06"] = v0;
    if (x != 0) continue;
    for (int i = 0; i < 4; ++i) car.vehicle->applyEngineForce(0, i);
    // rest is the height with the engines cut. c05 is the largest vertical swing from it over 10 s
    // of coasting, and c04 the speed kept.
    double rest = Pos(car.chassis).y(), worst = 0;
    s.Step(600, [&](int) { worst = std::max(worst, std::fabs(Pos(car.chassis).y() - rest)); });
    out["c04"] = Forward(car.chassis) / v0;
    out["c05"] = worst;
  }
  {
    Scene s;
    Road(s, 0, -100, 100);
    // The cylinder's axis is local y; turning it 90 degrees about z lays the axle along x.
    btQuaternion axleAlongX(btVector3(0, 0, 1), btScalar(kPi / 2));
    btRigidBody* wheel = s.Add(new btCylinderShape(btVector3(0.4f, 0.15f, 0.4f)), btVector3(0, 0.4f, -40), axleAlongX,
                               20, kType1, 0.15);
    wheel->setDamping(0, 0);
    s.Step(5);
    SetVel(wheel, btVector3(0, 0, 10));
    // v = 10 with a spin of 10 / 0.4 about x rolls the wheel without slipping. c07 is the fraction
    // of its speed left after 5 s.
    SetOmega(wheel, btVector3(btScalar(10 / 0.4), 0, 0));
    s.Step(300);
    out["c07"] = Vel(wheel).z() / 10;
  }
}

// Ragdoll-like chains -----------------------------------------------------------------
void Chains(GameFigures& out) {
  {
    Scene s;
    std::vector<btRigidBody*> links;
    for (int i = 0; i <= 4; ++i) {
      // Five 0.5 m links in a row along x at y = 5. The first is pinned to the world at its left
      // end (0, 5, 0), and each later one to the right end of the link before.
      btRigidBody* link = s.Box(0.5, 0.1, 0.1, 0.25 + 0.5 * i, 5, 0, 1, 0, 0, kType2);
      link->setDamping(0, 0);
      if (i == 0)
        s.Keep(new btPoint2PointConstraint(*link, btVector3(-0.25f, 0, 0)));
      else
        s.Keep(new btPoint2PointConstraint(*links.back(), *link, btVector3(0.25f, 0, 0), btVector3(-0.25f, 0, 0)));
      links.push_back(link);
    }
    s.Step(180);
    // The widest gap after 3 s, over the world pivot and the four link-to-link joints.
    double gap = (Point(links[0], -0.25, 0, 0) - btVector3(0, 5, 0)).length();
    for (int i = 1; i < 5; ++i)
      gap = std::max(gap, double((Point(links[i - 1], 0.25, 0, 0) - Point(links[i], -0.25, 0, 0)).length()));
    out["r01"] = gap;
    double e = 0;
    for (auto* l : links) {
      btVector3 w = l->getWorldTransform().getBasis().transpose() * l->getAngularVelocity();
      // Box inertia over mass: (0.1^2 + 0.1^2) / 12 about the long axis and (0.5^2 + 0.1^2) / 12
      // across it. The links are 1 kg and start at rest at y 5, so r02 should stay near 0 with no
      // damping.
      double ix = 0.02 / 12, iyz = 0.26 / 12;
      e += kG * (Pos(l).y() - 5) + 0.5 * Vel(l).length2() +
           0.5 * (ix * w.x() * w.x() + iyz * w.y() * w.y() + iyz * w.z() * w.z());
    }
    out["r02"] = e;
  }
  {
    Scene s;
    s.Floor();
    const double y = 3;
    struct Part {
      btRigidBody* body;
      double w, h, d;
    };
    std::vector<Part> parts{{s.Box(0.4, 0.6, 0.2, 0, y, 0, 30, 0, 0, kType2), 0.4, 0.6, 0.2},
                            {s.Box(0.1, 0.6, 0.1, 0.3, y, 0, 4, 0, 0, kType2), 0.1, 0.6, 0.1},
                            {s.Box(0.1, 0.6, 0.1, -0.3, y, 0, 4, 0, 0, kType2), 0.1, 0.6, 0.1},
                            {s.Box(0.15, 0.8, 0.15, 0.1, y - 0.7, 0, 8, 0, 0, kType2), 0.15, 0.8, 0.15},
                            {s.Box(0.15, 0.8, 0.15, -0.1, y - 0.7, 0, 8, 0, 0, kType2), 0.15, 0.8, 0.15}};
    btRigidBody* head = s.Ball(0.12, 0, y + 0.45, 0, 5, kType2);
    btRigidBody* torso = parts[0].body;
    auto join = [&](btRigidBody* child, double px, double py) {
      btVector3 pivot(btScalar(px), btScalar(py), 0);
      s.Keep(new btPoint2PointConstraint(*torso, *child, torso->getWorldTransform().inverse() * pivot,
                                         child->getWorldTransform().inverse() * pivot));
    };
    join(head, 0, y + 0.33);
    join(parts[1].body, 0.3, y + 0.3);
    join(parts[2].body, -0.3, y + 0.3);
    join(parts[3].body, 0.1, y - 0.3);
    join(parts[4].body, -0.1, y - 0.3);
    SetOmega(torso, btVector3(0, 0, btScalar(kPi / 2)));
    double deepest = 0;
    s.Step(240, [&](int) {
      for (const Part& p : parts) deepest = std::max(deepest, -Lowest(p.body, p.w, p.h, p.d));
      // The head ball counts as sunk by its 0.12 radius less its centre height.
      deepest = std::max(deepest, 0.12 - Pos(head).y());
    });
    out["r03"] = deepest;
  }
  {
    Scene s;
    btRigidBody* limb = s.Box(0.6, 0.1, 0.1, 0.3, 2, 0, 3);
    auto* hinge = static_cast<btHingeConstraint*>(s.Keep(new btHingeConstraint(*limb, btVector3(-0.3f, 0, 0),
                                                                               btVector3(0, 0, 1))));
    // The hinge is at the limb's left end (local -0.3) about z. r05 keeps the tip's largest angle
    // below the horizontal, which the limit holds to 45 degrees.
    hinge->setLimit(btScalar(-kPi / 4), btScalar(kPi / 4));
    double lowest = 0;
    s.Step(180, [&](int) {
      btVector3 tip = Point(limb, 0.3, 0, 0);
      lowest = std::max(lowest, std::atan2(2 - tip.y(), tip.x()) * 180 / kPi);
    });
    out["r05"] = lowest;
  }
}

// A fast player dropping from a height ------------------------------------------------
struct DropResult {
  double feet, deepest;
};
DropResult Drop(double height, double thickness, int steps, double x = 0, double z = 0) {
  Scene s;
  s.Box(20, thickness, 20, x, -thickness / 2, z);
  Player p = MakePlayer(s, x, height, z);
  double lowest = height;
  // lowest starts at the drop height. deepest is its negation, positive when the feet went below
  // the plate's top at 0.
  s.Step(steps, [&](int) { lowest = std::min(lowest, p.Feet()); });
  return {p.Feet(), -lowest};
}

void Players(GameFigures& out) {
  // Drops of 50, 200 and 500 m onto 1 m, 2 cm and 1 cm plates, and one 900 m out. Each is given
  // time to land, and its final feet height is reported.
  out["p01"] = Drop(50, 1, 360).feet;
  out["p03"] = Drop(200, 1, 540).feet;
  DropResult thin = Drop(200, 0.02, 540);
  out["p05"] = thin.feet;
  out["p06"] = thin.deepest;
  out["p07"] = Drop(500, 0.01, 660).feet;
  out["p08"] = Drop(100, 0.02, 360, 900, 900).feet;
  {
    Scene s;
    // Two platforms 20 m long in z meet at z = 1, leaving a seam the player crosses.
    s.Box(20, 1, 20, 0, -0.5, -9);
    s.Box(20, 1, 20, 0, -0.5, 11);
    Player p = MakePlayer(s, 0, 10, -5);
    s.Step(120);
    double start = p.Z();
    // 6 kStep a step is 6 m/s, so 120 steps should carry the player about 12 m along z.
    p.controller->setWalkDirection(btVector3(0, 0, btScalar(6 * kStep)));
    s.Step(120);
    out["p09"] = p.Z() - start;
  }
}


void Thrown(GameFigures& out) {
  {
    Scene s;
    btRigidBody* ball = s.Ball(0.1, 0, 0, 0, 1);
    ball->setDamping(0, 0);
    SetVel(ball, btVector3(btScalar(20 / std::sqrt(2.0)), btScalar(20 / std::sqrt(2.0)), 0));
    btVector3 last = Pos(ball);
    double range = 0;
    bool found = false;
    s.Step(240, [&](int) {
      btVector3 p = Pos(ball);
      if (!found && p.y() < 0 && last.y() >= 0) {
        // The range is found by linear interpolation of x where the path crosses y = 0 on the way
        // down; there is no floor to stop it.
        range = last.x() + (p.x() - last.x()) * last.y() / (last.y() - p.y());
        found = true;
      }
      last = p;
    });
    out["t01"] = range;
  }
  {
    Scene s;
    s.Floor()->setRestitution(0);
    btRigidBody* ball = s.Ball(0.25, 0, 10.25, 0, 1);
    ball->setRestitution(0);
    out["t02"] = Rise(s, ball, 0.25, 180);
  }
  {
    Scene s;
    s.Floor()->setRestitution(0);
    btRigidBody* box = s.Box(1, 1, 1, 0, 2.5, 0, 10);
    box->setRestitution(0);
    SetVel(box, btVector3(0, -30, 0));
    out["t03"] = Rise(s, box, 0.5, 120);
  }
  for (double floorE : {0.8, 1.0}) {
    Scene s;
    s.Floor()->setRestitution(btScalar(floorE));
    btRigidBody* ball = s.Ball(0.5, 0, 5, 0, 1);
    ball->setRestitution(1);
    ball->setDamping(0, 0);
    // Restitutions multiply, giving 0.8 or 1. The ball's underside starts 4.5 above the floor, so
    // the result is over the drop height.
    out[floorE < 1 ? "t04" : "t05"] = Rise(s, ball, 0.5, floorE < 1 ? 120 : 240) / 4.5;
  }
  {
    Scene s;
    s.Floor();
    btRigidBody* rod = s.Box(2, 0.05, 0.05, 0, 0.6, 0, 1);
    SetOmega(rod, btVector3(0, 0, 30));
    SetVel(rod, btVector3(0, -5, 0));
    double deepest = 0;
    // A 2 m rod spinning 30 rad/s, so its ends move at 30 m/s as it falls at 5 m/s. t06 keeps its
    // deepest point below the floor.
    s.Step(60, [&](int) { deepest = std::max(deepest, -Lowest(rod, 2, 0.05, 0.05)); });
    out["t06"] = deepest;
  }
}

// Thin plates -------------------------------------------------------------------------
void ThinPlates(GameFigures& out) {
  {
    Scene s;
    s.Box(10, 0.01, 10, 0, -0.005, 0);
    btRigidBody* box = s.Box(1, 1, 1, 0, 20, 0, 5);
    s.Step(180);
    // A 5 kg box falls from 20 m onto a 1 cm plate; a box resting on top would be centred at 0.5.
    out["h01"] = Pos(box).y();
  }
  {
    Scene s;
    s.Box(10, 0.01, 10, 0, -0.005, 0);
    btRigidBody* ball = s.Ball(0.1, 0, 5, 0, 1);
    ball->setRestitution(0);
    SetVel(ball, btVector3(0, -300, 0));
    s.Step(60);
    // A 0.1 m ball falls at 300 m/s onto the same plate; h03 repeats this at 100 m/s onto a hull
    // of the same 1 cm thickness.
    out["h02"] = Pos(ball).y();
  }
  {
    Scene s;
    auto* hull = new btConvexHullShape();
    for (int sx : {-1, 1})
      for (int sy : {-1, 1})
        for (int sz : {-1, 1}) hull->addPoint(btVector3(btScalar(sx * 2), btScalar(sy * 0.005), btScalar(sz * 2)));
    hull->setMargin(0.001f);  // the default 4 cm would stand far above a 1 cm hull
    s.Add(hull, btVector3(0, -0.005f, 0), btQuaternion::getIdentity(), 0, kType1, 0.005);
    btRigidBody* ball = s.Ball(0.1, 0, 5, 0, 1);
    ball->setRestitution(0);
    SetVel(ball, btVector3(0, -100, 0));
    s.Step(60);
    out["h03"] = Pos(ball).y();
  }
  {
    Scene s;
    s.Box(3, 0.02, 3, 0, 0, 0, 0, 0, 45);
    const std::vector<btRigidBody*> balls = Volley(s, 150);
    s.Step(30);
    int n = 0;
    for (auto* b : balls)
      if (Pos(b).y() - Pos(b).x() < 0) ++n;  // the far side of the plate
    out["h05"] = n;
  }
}

// Stacks ------------------------------------------------------------------------------
btRigidBody* Slope(Scene& s, double degrees, double slopeFriction, double boxFriction) {
  Friction(s.Box(4, 0.2, 8, 0, 0, 0, 0, degrees, 0), slopeFriction);
  double ny = std::cos(Rad(degrees)), nz = std::sin(Rad(degrees));
  // The box's centre is 0.601 out along the slope's normal: 0.1 of half the slope's thickness, 0.5
  // of half the box and 1 mm of clearance.
  btRigidBody* box = s.Box(1, 1, 1, 0, ny * 0.601, nz * 0.601, 10, degrees, 0);
  Friction(box, boxFriction);
  return box;
}

void Stacks(GameFigures& out) {
  {
    Scene s;
    s.Floor();
    btRigidBody* top = nullptr;
    // Ten 10 kg boxes stacked exactly touching. If the tower stands, the top one's centre stays at
    // 9.5.
    for (int i = 0; i <= 9; ++i) top = s.Box(1, 1, 1, 0, 0.5 + i, 0, 10);
    s.Step(300);
    out["s01"] = Pos(top).y();
  }
  {
    Scene s;
    // 20 degrees with mu 1 x 0.6, more than tan 20, so it should hold. The drift counts from 0.5 s
    // to 3.5 s.
    btRigidBody* box = Slope(s, 20, 1, 0.6);
    s.Step(30);
    btVector3 p = Pos(box);
    s.Step(180);
    out["s04"] = (Pos(box) - p).length();
  }
  {
    Scene s;
    // mu 0.5 x 0.5 = 0.25 is below tan 30, so the box slides. s05 is its speed at 1 s.
    btRigidBody* box = Slope(s, 30, 0.5, 0.5);
    s.Step(60);
    out["s05"] = Vel(box).length();
  }
}

// Near misses -------------------------------------------------------------------------
void NearMisses(GameFigures& out) {
  {
    Scene s;
    s.Box(0.2, 4, 10, 0, 0, 0);
    // The wall's face is at x = 0.1, so the 0.1 m ball passes 1 cm clear at 50 m/s. n02 is any
    // change in its velocity.
    btRigidBody* b = s.Ball(0.1, 0.21, 0, -8, 1);
    Free(b);
    SetVel(b, btVector3(0, 0, 50));
    s.Step(30);
    out["n02"] = (Vel(b) - btVector3(0, 0, 50)).length();
  }
  {
    Scene s;
    btRigidBody* still = s.Box(1, 1, 1, 0, 0, 0, 1);
    Free(still);
    // A 1 m cube's half diagonal across x-z is about 0.7071. Spun at 900 degrees per second, its
    // corners pass about 5 cm clear of the still box's face at x = 0.5. n03 is how far the still
    // box moved.
    btRigidBody* spinner = s.Box(1, 1, 1, 0.5 + 0.05 + 0.7072, 0, -10, 1);
    Free(spinner);
    SetOmega(spinner, btVector3(0, btScalar(Rad(900)), 0));
    SetVel(spinner, btVector3(0, 0, 20));
    s.Step(60);
    out["n03"] = Pos(still).length();
  }
}

}  // namespace

GameFigures RunBulletGameCases() {
  // Like the fourth set, each group writes distinct keys into the one map returned.
  GameFigures out;
  Billiards(out);
  Bowling(out);
  MarbleRun(out);
  Cars(out);
  Chains(out);
  Players(out);
  Thrown(out);
  ThinPlates(out);
  Stacks(out);
  NearMisses(out);
  return out;
}
