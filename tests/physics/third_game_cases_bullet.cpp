// The scenes of third_game_cases.lua built in plain Bullet, in the scene of game_scene_bullet.h.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "physics/game_cases_bullet.h"
#include "physics/game_scene_bullet.h"

namespace {

using namespace game_bullet;  // NOLINT(google-build-using-namespace): the scenes' own vocabulary

// A static box turned by a pitch, placed so that the point p of its own space lies at the
// world point at.
btRigidBody* Tilted(Scene& s, double w, double h, double d, double pitch, const btVector3& p, const btVector3& at) {
  // The centre c is chosen so that c plus p turned by the pitch equals at. For the ramp built
  // below (p = (0, 0.05, 1), at = origin, pitch 20), the top face 1 m along the box's own z lands
  // on the origin, where the flat begins.
  const btVector3 c = at - quatRotate(Turn(pitch, 0), p);
  return s.Box(w, h, d, c.x(), c.y(), c.z(), 0, pitch);
}
// Where a body turned as the slope stands on it: its centre lift and half a millimetre
// above the slope's own point (0, top, z), along the slope's normal.
btVector3 OnSlope(const btRigidBody* slope, double top, double lift, double z) {
  // The point is taken in the slope's own frame and then moved to the world, so the lift runs
  // along the slope's normal. For a 1 m slope and a 1 m crate, top 0.5 and lift 0.5 give a local y
  // of 1.0005.
  return slope->getWorldTransform() * V(0, top + lift + 0.0005, z);
}
// Kinetic energy, turning included, and height energy above y 0.
double Energy(const btRigidBody* b) {
  // Only meant for bodies with mass: a static body's inverse mass of 0 would make m infinite.
  const double m = 1 / b->getInvMass();
  // The angular velocity is turned into the body's own axes by the transposed basis, because the
  // inverse inertia diagonal is given in those local axes.
  const btVector3 w = b->getWorldTransform().getBasis().transpose() * b->getAngularVelocity();
  const btVector3 inv = b->getInvInertiaDiagLocal();
  double turning = 0;
  // Each axis adds w_i^2 * I_i, with I_i taken as 1 / inv[i]; this sum is halved on the next line.
  for (int i = 0; i < 3; ++i) turning += w[i] * w[i] / inv[i];
  return 0.5 * m * Vel(b).length2() + 0.5 * turning + m * kG * Pos(b).y();
}

// Billiards on the cloth -----------------------------------------------------------------
double SpinShot(double spin) {
  // The cue ball starts 0.5 mm behind the object ball on the z line, and the 5 steps let both
  // settle on the cloth before the shot.
  Scene s;
  Cloth(s);
  ClothBall(s, 0, 0);
  btRigidBody* cue = ClothBall(s, 0, -2 * kBR - 0.0005);
  s.Step(5);
  SetVel(cue, V(0, 0, 3));
  // The spin about +x is set so that w r equals spin. With the +z shot, a positive spin is the
  // rolling direction (follow) and a negative one is backspin (draw).
  SetOmega(cue, V(spin / kBR, 0, 0));
  s.Step(90);
  // The signed z speed is returned, so a draw shot that comes back gives a negative figure.
  return Vel(cue).z();
}

void Billiards(GameFigures& out) {
  {
    Scene s;
    Cloth(s);
    // The cushion's near face is at z 0, and its centre is at ball height. Only the cushion gets
    // an explicit restitution here.
    s.Box(4, 0.1, 0.2, 0, kBR, 0.1)->setRestitution(0.8f);
    // The ball's front starts 0.3 m from the cushion face.
    btRigidBody* ball = ClothBall(s, 0, -0.3 - kBR);
    s.Step(5);
    SetVel(ball, V(0, 0, 4));
    double before = 0, back = 0;
    // before keeps the last forward speed seen before any backward motion, so cloth losses on the
    // way in are left out. back keeps the fastest speed away from the cushion, which stays 0 while
    // vz is positive.
    s.Step(30, [&](int) {
      const double vz = Vel(ball).z();
      if (vz > 0 && back == 0) before = vz;
      back = std::max(back, -vz);
    });
    out["bi1"] = back / before;
  }
  out["bi2"] = SpinShot(-6);
  out["bi3"] = SpinShot(6);
  {
    Scene s;
    Cloth(s);
    btRigidBody* object = ClothBall(s, 0, 0);
    // The centres are kBR apart in x and 2 kBR cos 30 in z, so their distance is sqrt(1 + 3) kBR =
    // 2 kBR less the 1 mm gap. This puts the line of centres 30 degrees off the shot.
    btRigidBody* cue = ClothBall(s, kBR, -2 * kBR * std::cos(Rad(30)) - 0.001);
    s.Step(5);
    SetVel(cue, V(0, 0, 3));
    s.Step(3);
    const btVector3 a = Vel(cue), b = Vel(object);
    // Only the horizontal parts of the two velocities are compared. If either ball were still, the
    // zero length would make the cosine undefined.
    const double cosine = (a.x() * b.x() + a.z() * b.z()) / (std::hypot(a.x(), a.z()) * std::hypot(b.x(), b.z()));
    out["bi4"] = std::acos(cosine) * 180 / kPi;
  }
  {
    Scene s;
    Cloth(s);
    // The centres are exactly 2 kBR apart, so the balls touch at the start with no gap.
    btRigidBody* balls[] = {ClothBall(s, 0, 0), ClothBall(s, 0, 2 * kBR)};
    const btVector3 from[] = {Pos(balls[0]), Pos(balls[1])};
    double moved = 0;
    s.Step(180, [&](int) {
      for (int i = 0; i < 2; ++i) moved = std::max(moved, double((Pos(balls[i]) - from[i]).length()));
    });
    out["bi5"] = moved;
  }
}

// Bowling ----------------------------------------------------------------------------------
constexpr double kPR = 0.06, kPH = 0.38, kPM = 1.5;

void Bowling(GameFigures& out) {
  {
    Scene s;
    // The lane's top is at y 0 and it runs from z -10 to 30, with friction 0.2.
    Friction(s.Box(10, 0.1, 40, 0, -0.05, 10), 0.2);
    // The ball starts 5 cm off centre, so it hits the head pin slightly off its middle.
    btRigidBody* ball = s.Ball(0.109, 0.05, 0.109, 14, 7);
    ball->setDamping(0, 0);
    std::vector<btRigidBody*> pins;
    const double pitch = 0.3048;
    // Rows 0 to 3 hold 1, 2, 3 and 4 pins, 10 in all. Each row is centred in x, and rows are 0.866
    // pitch apart, which gives equilateral spacing starting 4 m ahead of the ball.
    for (int row = 0; row <= 3; ++row)
      for (int i = 0; i <= row; ++i)
        pins.push_back(Cylinder(s, kPR, kPH, V((i - row / 2.0) * pitch, kPH / 2, 18 + row * pitch * 0.866), kPM));
    s.Step(2);
    SetVel(ball, V(0, 0, 8));
    // This spin matches rolling without slip at 8 m/s, in the same sense as the follow shot.
    SetOmega(ball, V(8 / 0.109, 0, 0));
    auto total = [&] {
      // The resting height energy of each body is subtracted, so only motion and any lift count.
      // This makes e0 the ball's rolling energy, and bo1 then measures any gain over the start.
      double e = Energy(ball) - 7 * kG * 0.109;
      for (auto* p : pins) e += Energy(p) - kPM * kG * kPH / 2;
      return e;
    };
    const double e0 = total();
    double most = -1e30, deepest = 0;
    s.Step(120, [&](int) {
      most = std::max(most, total());
      // Depth below the lane top at y 0 is taken as the negated CylinderLowest figure. deepest
      // starts at 0, so pins that stay above the lane add nothing.
      for (auto* p : pins) deepest = std::max(deepest, -CylinderLowest(p, kPR, kPH));
    });
    out["bo1"] = most / e0;
    out["bo2"] = deepest;
  }
  {
    Scene s;
    // There are 24 separate 1 m tiles covering z 0 to 24, so the ball rolls across a seam every
    // metre. At 8 m/s for the 144 steps of row bo3, it stays on the tiles.
    for (int i = 0; i <= 23; ++i) s.Box(2, 0.1, 1, 0, -0.05, i + 0.5);
    btRigidBody* ball = s.Ball(0.109, 0, 0.109, 0.5, 7);
    ball->setDamping(0, 0);
    s.Step(2);
    SetVel(ball, V(0, 0, 8));
    SetOmega(ball, V(8 / 0.109, 0, 0));
    s.Step(144);
    out["bo3"] = Vel(ball).length() / 8;
  }
}

// A marble run -----------------------------------------------------------------------------
void MarbleRun(GameFigures& out) {
  {
    Scene s;
    btRigidBody* ramp = Tilted(s, 1, 0.1, 2, 20, V(0, 0.05, 1), V(0, 0, 0));
    s.Box(1, 0.1, 6, 0, -0.05, 3);
    // The marble starts at the ramp's local z -0.5, which is 1.5 m along the ramp from the kink at
    // local z 1.
    const btVector3 at = ramp->getWorldTransform() * V(0, 0.05 + kGR + 0.0005, -0.5);
    btRigidBody* m = BigMarble(s, at.x(), at.y(), at.z());
    double hop = 0;
    s.Step(120, [&](int) {
      // Only positions past z 0.1, beyond the kink, count as a hop. The hop is measured as the
      // centre's height over its resting height kGR.
      if (Pos(m).z() > 0.1) hop = std::max(hop, double(Pos(m).y()) - kGR);
    });
    out["mr1"] = Vel(m).length();
    out["mr2"] = hop;
  }
  {
    Scene s;
    s.Box(6, 0.1, 6, 0.5, -0.05, 0.5);
    // This straight wall's inner face is at x 0, and it runs along z -1.2 to 0.
    s.Box(0.02, 0.1, 1.2, -0.01, 0.05, -0.6);
    // The exit wall's inner face is at z 0.6 = r, and it runs from x 0.6 onwards.
    s.Box(2, 0.1, 0.02, 1.6, 0.05, 0.61);
    const double r = 0.6;
    const int parts = 8;
    for (int i = 0; i < parts; ++i) {
      // Board i is centred at angle a about the arc centre (r, 0), at radius r + 0.01, so each 2
      // cm board's inner face lies on radius r. At a = 0 this meets the straight wall (x -0.01),
      // and at 90 degrees it meets the exit wall (z 0.61).
      const double a = Rad(90 * (i + 0.5) / parts);
      // Each board spans the chord of 90 / 8 = 11.25 degrees at its centre radius, plus 1 cm of
      // overlap so the boards leave no gaps.
      const double len = 2 * (r + 0.01) * std::sin(Rad(90.0 / parts / 2)) + 0.01;
      // a yaw of -a degrees: a turn by a about +y
      s.Add(new btBoxShape(V(0.01, 0.05, len / 2)), V(r - (r + 0.01) * std::cos(a), 0.05, (r + 0.01) * std::sin(a)),
            btQuaternion(btVector3(0, 1, 0), btScalar(a)), 0, kType1, 0.01);
    }
    // The marble starts touching the straight wall at x 0, with 1 mm spare, 0.8 m before the bend.
    btRigidBody* m = BigMarble(s, kGR + 0.001, kGR, -0.8);
    s.Step(2);
    SetVel(m, V(0, 0, 5));
    SetOmega(m, V(5 / kGR, 0, 0));
    double deepest = -1e30, leaving = 0;
    s.Step(45, [&](int) {
      const btVector3 p = Pos(m);
      double into = 0;
      // Penetration depends on which face the marble is against: x 0 on the straight, z r after
      // the bend, or distance from the arc centre (r, 0) in between. A positive value means
      // overlap.
      if (p.z() <= 0)
        into = kGR - p.x();
      else if (p.x() >= r)
        into = p.z() + kGR - r;
      else
        into = std::hypot(p.x() - r, p.z()) + kGR - r;
      deepest = std::max(deepest, into);
      // The speed is recorded once, the first time the marble passes x 1 on the exit straight. If
      // it never does, the value stays 0.
      if (leaving == 0 && p.x() > 1) leaving = Vel(m).length();
    });
    out["mr3"] = deepest;
    out["mr4"] = leaving / 5;
  }
  {
    Scene s;
    s.Box(1, 0.1, 2, 0, -0.05, -1);
    // The lower floor's top is at y -0.8, and it starts at the table's edge, z 0.
    s.Box(2, 0.1, 4, 0, -0.85, 2);
    btRigidBody* m = BigMarble(s, 0, kGR, -1.5);
    s.Step(2);
    SetVel(m, V(0, 0, 2));
    SetOmega(m, V(2 / kGR, 0, 0));
    double landed = -1;
    s.Step(90, [&](int) {
      // The landing point is taken at the first step where the centre is within 2 mm of resting on
      // the lower floor. Its z is the distance past the edge.
      if (landed == -1 && Pos(m).y() <= -0.8 + kGR + 0.002) landed = Pos(m).z();
    });
    out["mr5"] = landed;
  }
}

// A car far out ----------------------------------------------------------------------------
// The car set on a slope turned by pitch (its front down the slope), 1.7 m above the
// slope's own point (0, 0, z).
Car CarOnSlope(Scene& s, const btRigidBody* slope, double pitch, double z) {
  Car car = MakeCar(s, 0, 0);
  // The chassis is placed 0.5 + 1.2 m along the slope's normal above its local point, because 0.5
  // is the slope's half thickness. Its pitch matches the slope's.
  car.chassis->setCenterOfMassTransform(btTransform(Turn(pitch, 0), slope->getWorldTransform() * V(0, 0.5 + 1.2, z)));
  return car;
}
btRigidBody* Slope10(Scene& s, double x, double z) { return s.Box(40, 1, 200, x, 0, z, 0, 10, 0); }
void Drive(Car& car, double force) {
  // The same force goes to wheels 0 to 3.
  for (int i = 0; i < 4; ++i) car.vehicle->applyEngineForce(btScalar(force), i);
}

void Cars(GameFigures& out) {
  {
    Scene s;
    Car car = CarOnSlope(s, Slope10(s, 1500, -1500), 10, -80);
    s.Step(60);
    const double v1 = Forward(car.chassis);
    s.Step(120);
    // The forward speed change is divided by the 2 s that the 120 steps span.
    out["cr1"] = (Forward(car.chassis) - v1) / 2;
  }
  {
    Scene s;
    Car car = CarOnSlope(s, Slope10(s, -1500, 1500), 10, 0);
    // The force is negative, pushing back up the slope, because the car faces down it.
    Drive(car, -800 * kG * std::tan(Rad(10)) / 4);
    s.Step(60);
    const btVector3 from = Pos(car.chassis);
    s.Step(180);
    out["cr2"] = (Pos(car.chassis) - from).length();
  }
  {
    Scene s;
    Road(s, 2000, -2100, -1800);
    Car car = MakeCar(s, 2000, -2080);
    s.Step(60);
    Drive(car, 2000);
    s.Step(120);
    out["cr3"] = Forward(car.chassis);
  }
  {
    Scene s;
    const double x = -1500;
    s.Box(20, 1, 100, x, 0.5, 1450);
    s.Box(20, 1, 300, x, -0.5, 1650);
    Car car = MakeCar(s, x, 1460);
    // The car starts 40 m short of the upper ledge's edge at z 1500, level and at height 2.2.
    car.chassis->setCenterOfMassTransform(btTransform(btQuaternion::getIdentity(), V(x, 2.2, 1460)));
    s.Step(60);
    Drive(car, 2000);
    s.Step(90);
    Drive(car, 0);
    // v0 is the speed when the drive is cut. cr5 compares the coasting speed 300 steps later
    // against it.
    const double v0 = Forward(car.chassis);
    s.Step(300);
    out["cr4"] = Pos(car.chassis).y();
    out["cr5"] = Forward(car.chassis) / v0;
  }
  {
    Scene s;
    s.Box(200, 1, 200, 1500, -0.5, 1500);
    Car car = MakeCar(s, 1500, 1450);
    s.Step(60);
    Drive(car, 1000);
    s.Step(60);
    Drive(car, 0);
    // 20 degrees to the left (from +z toward -x) is a turn by -20 about +y here
    car.vehicle->setSteeringValue(btScalar(-Rad(20)), 0);
    car.vehicle->setSteeringValue(btScalar(-Rad(20)), 1);
    s.Step(30);
    auto heading = [&] {
      const btVector3 f = Along(car.chassis, 0, 0, 1);
      // The heading is 0 facing +z and grows as the nose swings toward -x, so a left turn adds up
      // as positive.
      return std::atan2(-f.x(), f.z());
    };
    double turned = 0, path = 0, h = heading();
    btVector3 p = Pos(car.chassis);
    s.Step(120, [&](int) {
      const double h2 = heading();
      const btVector3 p2 = Pos(car.chassis);
      double d = h2 - h;
      // Each step's heading change is wrapped into -pi..pi, so passing the atan2 seam does not
      // count as a full turn.
      if (d > kPi) d -= 2 * kPi;
      if (d < -kPi) d += 2 * kPi;
      turned += d;
      path += std::hypot(p2.x() - p.x(), p2.z() - p.z());
      h = h2;
      p = p2;
    });
    // Arc length divided by the angle turned, in radians, gives the turn's radius.
    out["cr6"] = path / turned;
  }
}

// Chains, a ragdoll, a pendulum, a plank bridge ---------------------------------------------

void Joints(GameFigures& out) {
  {
    Scene s;
    std::vector<Pivots> joints;
    std::vector<btRigidBody*> parts;
    for (int i = 1; i <= 6; ++i) {
      // Link i spans x 0.3 (i - 1) to 0.3 i at height 3. Each joint sits at its left end, and the
      // first link has no previous part, so it is joined to nothing else.
      btRigidBody* link = s.Box(0.3, 0.05, 0.05, 0.3 * i - 0.15, 3, 0, 0.2, 0, 0, kType2);
      BallJoint(s, joints, link, parts.empty() ? nullptr : parts.back(), V(0.3 * (i - 1), 3, 0));
      parts.push_back(link);
    }
    btRigidBody* ball = s.Ball(0.1, 1.9, 3, 0, 10, kType2);
    // 1.8 is the last link's end and also the left surface of the 0.1 m ball centred at 1.9.
    BallJoint(s, joints, parts.back(), ball, V(1.8, 3, 0));
    parts.push_back(ball);
    auto total = [&] {
      double e = 0;
      for (auto* p : parts) e += Energy(p);
      return e;
    };
    // With damping off, total energy should stay at e0, so rg2 reads any gain.
    for (auto* p : parts) p->setDamping(0, 0);
    const double e0 = total();
    double widest = 0;
    s.Step(180, [&](int) { widest = std::max(widest, WidestGap(joints)); });
    out["rg1"] = widest;
    out["rg2"] = total() - e0;
  }
  {
    Scene s;
    s.Floor();
    std::vector<Pivots> joints;
    std::vector<btRigidBody*> parts;
    auto part = [&](btRigidBody* b) {
      parts.push_back(b);
      return b;
    };
    const double y = 4;
    btRigidBody* pelvis = part(s.Box(0.35, 0.2, 0.2, 0, y, 0, 10, 0, 0, kType2));
    btRigidBody* torso = part(s.Box(0.4, 0.5, 0.22, 0, y + 0.35, 0, 20, 0, 0, kType2));
    btRigidBody* head = part(s.Box(0.22, 0.22, 0.22, 0, y + 0.72, 0, 5, 0, 0, kType2));
    BallJoint(s, joints, pelvis, torso, V(0, y + 0.1, 0));
    BallJoint(s, joints, torso, head, V(0, y + 0.6, 0));
    std::vector<std::pair<btRigidBody*, btRigidBody*>> knees;
    for (int side : {-1, 1}) {
      btRigidBody* upper = part(s.Box(0.3, 0.1, 0.1, side * 0.35, y + 0.5, 0, 2, 0, 0, kType2));
      btRigidBody* lower = part(s.Box(0.3, 0.08, 0.08, side * 0.65, y + 0.5, 0, 1.5, 0, 0, kType2));
      BallJoint(s, joints, torso, upper, V(side * 0.2, y + 0.5, 0));
      Hinge(s, joints, upper, lower, V(side * 0.5, y + 0.5, 0), V(0, 1, 0));
      btRigidBody* thigh = part(s.Box(0.12, 0.45, 0.12, side * 0.1, y - 0.325, 0, 6, 0, 0, kType2));
      btRigidBody* shin = part(s.Box(0.1, 0.45, 0.1, side * 0.1, y - 0.775, 0, 4, 0, 0, kType2));
      BallJoint(s, joints, pelvis, thigh, V(side * 0.1, y - 0.1, 0));
      Hinge(s, joints, thigh, shin, V(side * 0.1, y - 0.55, 0), V(1, 0, 0))
          ->setLimit(btScalar(-Rad(45)), btScalar(Rad(45)));
      knees.emplace_back(thigh, shin);
    }
    // Only the torso is spun. Its joints carry the tumble to the other parts.
    SetOmega(torso, V(Rad(90), 0, Rad(45)));
    double widest = 0, bent = 0;
    s.Step(300, [&](int) {
      widest = std::max(widest, WidestGap(joints));
      for (const auto& k : knees) {
        const double c = Up(k.first).dot(Up(k.second));
        // The cosine is clamped at 1 so that rounding just above 1 cannot make acos undefined.
        bent = std::max(bent, std::acos(std::min(1.0, c)) * 180 / kPi);
      }
    });
    double fastest = 0;
    // This is the speed of each part at the end of the run, not a maximum over time.
    for (auto* p : parts) fastest = std::max(fastest, double(Vel(p).length()));
    out["rg3"] = widest;
    out["rg4"] = fastest;
    out["rg5"] = bent - 45;
  }
  {
    Scene s;
    // The bob hangs 60 degrees out from below the point (0, 5, 0), on a 2 m arm.
    btRigidBody* bob = s.Ball(0.1, 2 * std::sin(Rad(60)), 5 - 2 * std::cos(Rad(60)), 0, 1, kType2);
    bob->setDamping(0, 0);
    // The pivot is given in the bob's own frame as the world point (0, 5, 0), so the one-body
    // constraint holds the bob to that world point.
    s.Keep(new btPoint2PointConstraint(*bob, Local(bob, V(0, 5, 0))));
    std::vector<double> crossings;
    double last = Pos(bob).x(), widest = 0;
    s.Step(900, [&](int i) {
      const double x = Pos(bob).x();
      // Only crossings of x from positive to zero or below are counted. The crossing time is
      // interpolated linearly between the last two x values, so same-direction crossings are one
      // period apart.
      if (last > 0 && x <= 0) crossings.push_back((i - 1 + last / (last - x)) * kStep);
      last = x;
      if (i > 700) widest = std::max(widest, std::atan2(x, 5 - Pos(bob).y()) * 180 / kPi);
    });
    // The first crossing is skipped. If fewer than three crossings occur, the figure is 0.
    out["rg6"] = crossings.size() >= 3 ? crossings[2] - crossings[1] : 0;
    out["rg7"] = widest / 60;
  }
  {
    Scene s;
    // Ten 0.5 m planks make 5 m of bridge between anchors 4.8 m apart, so each half hangs at
    // acos(0.96), about 16.3 degrees.
    const double sag = std::acos(4.8 / 5) * 180 / kPi;
    std::vector<Pivots> joints;
    btVector3 at = V(0, 3, 0);
    btRigidBody* prev = nullptr;
    for (int i = 1; i <= 10; ++i) {
      const double roll = i <= 5 ? -sag : sag;
      // Each plank's centre is set so that its local left end (-0.25, 0, 0) lies on at. The next
      // plank then starts at this plank's right end.
      const btVector3 c = at - quatRotate(Turn(0, roll), V(-0.25, 0, 0));
      btRigidBody* plank = s.Box(0.5, 0.05, 1, c.x(), c.y(), c.z(), 2, 0, roll, kType2);
      Hinge(s, joints, plank, prev, at, V(0, 0, 1));
      at = plank->getWorldTransform() * V(0.25, 0, 0);
      prev = plank;
    }
    // The last plank's right end is hinged to nothing else, like the first plank's left end.
    Hinge(s, joints, prev, nullptr, at, V(0, 0, 1));
    // The crate sits over the bridge's middle at x 2.4, 0.75 m above the sag point at 3 - 2.5
    // sin(sag).
    s.Box(0.4, 0.4, 0.4, 2.4, 3 - 2.5 * std::sin(Rad(sag)) + 0.75, 0, 50);
    double widest = 0;
    s.Step(180, [&](int) { widest = std::max(widest, WidestGap(joints)); });
    out["rg8"] = widest;
  }
}

// A player landing on slopes and thin plates -------------------------------------------------

void Players(GameFigures& out) {
  {
    Scene s;
    btRigidBody* slope = s.Box(40, 1, 40, 0, 0, 0, 0, 30, 0);
    Player p = MakePlayer(s, 0, 100, 0);
    s.Step(480);
    const btVector3 from = Feet(p);
    // In every call here, Above's third argument is half the box's thickness.
    out["pl1"] = Above(p, slope, 0.5);
    s.Step(120);
    out["pl2"] = (Feet(p) - from).length();
  }
  {
    Scene s;
    btRigidBody* plate = s.Box(40, 0.02, 40, 0, 0, 0, 0, 20, 0);
    Player p = MakePlayer(s, 0, 300, 0);
    double deepest = -1e30;
    // The expected standing height 0.4 sin 20 is subtracted, so a positive value means the rim has
    // sunk below the plate's top.
    s.Step(540, [&](int) { deepest = std::max(deepest, 0.4 * std::sin(Rad(20)) - Above(p, plate, 0.01)); });
    out["pl3"] = deepest;
  }
  {
    Scene s;
    btRigidBody* slope = s.Box(40, 1, 400, 0, 0, 0, 0, 60, 0);
    Player p = MakePlayer(s, 0, 20, -3);
    double deepest = -1e30;
    btVector3 from;
    s.Step(180, [&](int i) {
      deepest = std::max(deepest, 0.4 * std::sin(Rad(60)) - Above(p, slope, 0.5));
      // from is taken at step 150, so pl5 covers the last 30 steps only.
      if (i == 150) from = Feet(p);
    });
    out["pl4"] = deepest;
    // Only the motion along the slope's own z is counted.
    out["pl5"] = (Feet(p) - from).dot(Along(slope, 0, 0, 1));
  }
  {
    Scene s;
    s.Floor();
    Player p = MakePlayer(s, 0, 0, 0);
    s.Step(30);
    // The jump comes after 30 steps, once the player stands on the floor. Row pl6 expects a top of
    // v^2 / 2g, which is 25 / (2 g) here.
    p.controller->jump(V(0, 5, 0));
    double top = 0;
    s.Step(90, [&](int) { top = std::max(top, p.Feet()); });
    out["pl6"] = top;
  }
  {
    Scene s;
    s.Box(40, 0.005, 40, 1500, -0.0025, 1500);
    Player p = MakePlayer(s, 1500, 300, 1500);
    s.Step(600);
    out["pl7"] = p.Feet();
  }
}

// Stacks -------------------------------------------------------------------------------------
void Stacks(GameFigures& out) {
  {
    Scene s;
    s.Floor();
    std::vector<btRigidBody*> crates;
    std::vector<btVector3> from;
    // Row r holds 5 - r crates, 15 in all. They are spaced 1.01 m, leaving 1 cm gaps, and each row
    // is centred on x 0. The last crate pushed is the single top crate.
    for (int row = 0; row <= 4; ++row)
      for (int i = 0; i <= 4 - row; ++i) {
        crates.push_back(s.Box(1, 1, 1, (i - (4 - row) / 2.0) * 1.01, 0.5 + row, 0, 10));
        from.push_back(Pos(crates.back()));
      }
    double drift = 0;
    s.Step(300, [&](int) {
      // Drift is taken in the horizontal plane only, so settling downwards does not count.
      for (size_t i = 0; i < crates.size(); ++i)
        drift = std::max(drift,
                         double(std::hypot(Pos(crates[i]).x() - from[i].x(), Pos(crates[i]).z() - from[i].z())));
    });
    out["st1"] = Pos(crates.back()).y();
    out["st2"] = drift;
  }
  {
    Scene s;
    s.Floor();
    btRigidBody* top = nullptr;
    // Even i gives 1 kg and odd i gives 50 kg, so the bottom crate is light and the top one, i =
    // 5, is heavy.
    for (int i = 0; i <= 5; ++i) top = s.Box(1, 1, 1, 0, 0.5 + i, 0, i % 2 == 0 ? 1 : 50);
    s.Step(300);
    out["st3"] = Pos(top).y();
  }
  {
    Scene s;
    s.Floor();
    btRigidBody* top = nullptr;
    // Barrel i is centred at 0.4 + 0.8 i, so the top one, i = 4, rests at 3.6.
    for (int i = 0; i <= 4; ++i) top = Cylinder(s, 0.3, 0.8, V(0, 0.4 + 0.8 * i, 0), 20);
    s.Step(300);
    out["st4"] = Pos(top).y();
  }
  {
    Scene s;
    btRigidBody* slope = s.Box(10, 1, 10, 0, 0, 0, 0, 15, 0);
    Friction(slope, 1);
    btRigidBody* top = nullptr;
    for (int i = 0; i <= 2; ++i) {
      // Crate i is lifted 1.0005 m more than the one below along the slope's normal, leaving 0.5
      // mm gaps.
      const btVector3 at = OnSlope(slope, 0.5, 0.5 + i * 1.0005, 0);
      top = s.Box(1, 1, 1, at.x(), at.y(), at.z(), 10, 15);
      Friction(top, 1);
    }
    // The first 30 steps are left out, so only creep after settling is measured.
    s.Step(30);
    const btVector3 from = Pos(top);
    s.Step(240);
    out["st5"] = (Pos(top) - from).length();
  }
}

// Crates and a ball at the friction threshold ---------------------------------------------------
// Bullet has one friction for resting and sliding: each scene gives it the one its
// situation calls for.
btRigidBody* SlopeCrate(Scene& s, double degrees, double friction) {
  btRigidBody* slope = s.Box(10, 1, 20, 0, 0, 0, 0, degrees, 0);
  // With Bullet's default product of the two frictions, the slope's 1 makes the crate's value the
  // pair's coefficient.
  Friction(slope, 1);
  const btVector3 at = OnSlope(slope, 0.5, 0.5, -5);
  btRigidBody* crate = s.Box(1, 1, 1, at.x(), at.y(), at.z(), 10, degrees);
  Friction(crate, friction);
  return crate;
}

void Slopes(GameFigures& out) {
  const double t25 = std::tan(Rad(25));
  {
    Scene s;
    // 1.1 tan 25 is above the slip threshold tan 25, so the crate should hold.
    btRigidBody* crate = SlopeCrate(s, 25, 1.1 * t25);
    const btVector3 from = Pos(crate);
    s.Step(180);
    out["sl1"] = (Pos(crate) - from).length();
  }
  {
    Scene s;
    // At 0.9 tan 25 the crate slides at g (sin 25 - 0.9 tan 25 cos 25) = 0.1 g sin 25, which is
    // the basis of row sl2.
    btRigidBody* crate = SlopeCrate(s, 25, 0.9 * t25);
    s.Step(180);
    out["sl2"] = Vel(crate).length();
  }
  {
    Scene s;
    // 0.6 exceeds tan 25 (about 0.466), which gives the resting case of row sl3.
    btRigidBody* crate = SlopeCrate(s, 25, 0.6);
    const btVector3 from = Pos(crate);
    s.Step(180);
    out["sl3"] = (Pos(crate) - from).length();
  }
  {
    Scene s;
    btRigidBody* crate = SlopeCrate(s, 25, 0.3);
    s.Step(1);
    // Along(crate, 0, 0, 1) gives the push its direction along the crate's own z, after one step
    // to settle.
    SetVel(crate, Along(crate, 0, 0, 1));
    s.Step(120);
    out["sl4"] = Vel(crate).length();
  }
  {
    Scene s;
    btRigidBody* slope = s.Box(10, 1, 20, 0, 0, 0, 0, 30, 0);
    Friction(slope, 1);
    const btVector3 at = slope->getWorldTransform() * V(0, 0.5 + 0.2 + 0.0005, -5);
    btRigidBody* ball = s.Ball(0.2, at.x(), at.y(), at.z(), 5);
    // 0.1 x 1 is below 2/7 tan 30 (about 0.165), so the ball slides rather than rolls.
    Friction(ball, 0.1);
    ball->setDamping(0, 0);
    s.Step(60);
    out["sl5"] = Vel(ball).length();
  }
}

// Bodies thrown at each other ------------------------------------------------------------------
void Throws(GameFigures& out) {
  {
    Scene s;
    btRigidBody* a = s.Box(0.5, 0.5, 0.5, -2, 0, 0, 10);
    btRigidBody* b = s.Box(0.5, 0.5, 0.5, 2, 0, 0, 2);
    Free(a);
    Free(b);
    a->setRestitution(0.5f);
    // The product of the restitutions gives 0.5 for the pair.
    b->setRestitution(1);
    SetVel(a, V(20, 0, 0));
    SetVel(b, V(-30, 0, 0));
    s.Step(20);
    // Closing speed is 20 + 30 = 50. Momentum before is 10 x 20 + 2 x (-30) = 140.
    out["th1"] = (Vel(b).x() - Vel(a).x()) / 50;
    out["th2"] = (10 * Vel(a).x() + 2 * Vel(b).x()) / 140;
  }
  {
    Scene s;
    std::vector<std::pair<btRigidBody*, btRigidBody*>> hits;
    int i = 1;
    for (double off : {0.0, 0.15, -0.2}) {
      // Each ball's z offset keeps it within the crate's z span of 3i ± 0.25, so every ball should
      // hit its crate.
      btRigidBody* ball = s.Ball(0.05, -5, 0, 3 * i + off, 0.2);
      btRigidBody* crate = s.Box(0.5, 0.5, 0.5, 5, 0, 3 * i, 5);
      ++i;
      Free(ball);
      Free(crate);
      SetVel(ball, V(200, 0, 0));
      SetVel(crate, V(-50, 0, 0));
      hits.emplace_back(ball, crate);
    }
    s.Step(20);
    int through = 0;
    for (const auto& h : hits)
      if (Pos(h.first).x() > Pos(h.second).x()) ++through;
    out["th3"] = through;
  }
  {
    Scene s;
    btRigidBody* a = s.Box(1, 1, 1, -2, 0, 0, 5);
    btRigidBody* b = s.Box(1, 1, 1, 2, 0, 0, 5);
    for (auto* c : {a, b}) {
      Free(c);
      c->setRestitution(0);
    }
    SetVel(a, V(15, 0, 0));
    SetVel(b, V(-15, 0, 0));
    s.Step(20);
    out["th4"] = std::fabs(Vel(b).x() - Vel(a).x());
  }
}

// A ball at 30 m/s glancing off a resting one, 60 degrees off the line of centres, with
// elasticity 0.5 x 1 and friction 0.5 x 0.5; it starts gap metres short of touching.
struct Glance {
  // The normal and tangential figures are the target's velocity components. Since it has 1 kg and
  // starts at rest, they equal the impulses it received.
  double normal, along, parting;
};
Glance Glancing(double gap) {
  Scene s;
  const double r = 0.1, phi = Rad(60);
  btRigidBody* target = s.Ball(r, 0, 0, 0, 1);
  // The ball is placed on the line of centres phi from x, touching distance away, then moved back
  // by gap along x. At 30 m/s it closes at 30 cos 60 = 15 m/s along the normal.
  btRigidBody* ball = s.Ball(r, -2 * r * std::cos(phi) - gap, 0, -2 * r * std::sin(phi), 1);
  Free(target);
  Free(ball);
  target->setRestitution(1);
  ball->setRestitution(0.5f);
  SetVel(ball, V(30, 0, 0));
  s.Step(10);
  // The tangential axis t is perpendicular to the normal n in the horizontal plane.
  const btVector3 j = Vel(target), n = V(std::cos(phi), 0, std::sin(phi)), t = V(std::sin(phi), 0, -std::cos(phi));
  return {j.dot(n), j.dot(t), (Vel(target) - Vel(ball)).dot(n)};
}

void Glances(GameFigures& out) {
  const Glance atStepEnd = Glancing(1);
  // 0.25 is the pair's friction, 0.5 x 0.5.
  out["th5"] = atStepEnd.along / (0.25 * atStepEnd.normal);
  // The parting speed is divided by the 15 m/s closing speed.
  out["th6"] = Glancing(1.25).parting / (30 * std::cos(Rad(60)));
}

}  // namespace

// Each group builds its own Scenes and writes its figures under distinct keys into the one map.
GameFigures RunBulletThirdGameCases() {
  GameFigures out;
  Billiards(out);
  Bowling(out);
  MarbleRun(out);
  Cars(out);
  Joints(out);
  Players(out);
  Stacks(out);
  Slopes(out);
  Throws(out);
  Glances(out);
  return out;
}
