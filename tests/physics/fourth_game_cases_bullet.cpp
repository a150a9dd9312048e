// The scenes of fourth_game_cases.lua built in plain Bullet, in the scene of game_scene_bullet.h.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "physics/game_cases_bullet.h"
#include "physics/game_scene_bullet.h"

namespace {

using namespace game_bullet;  // NOLINT(google-build-using-namespace): the scenes' own vocabulary

// Length of the horizontal (x, z) part alone, ignoring height; for (3, 9, 4) it gives 5. It serves
// both for sideways speed and for horizontal distance.
double Flat(const btVector3& v) { return std::hypot(double(v.x()), double(v.z())); }
// A body turned as a slope of the given pitch (and a roll of its own), its centre lift
// above the slope's point (0, top, z) along the slope's normal, half a millimetre clear.
void OnSlope(btRigidBody* body, const btRigidBody* slope, double pitch, double top, double lift, double z,
             double roll = 0) {
  // The offset is written in the slope's own frame and then carried through its world transform,
  // so it runs along the slope's normal whatever the pitch. For the body to lie flat on the face,
  // Turn(pitch, roll) has to match the slope's tilt.
  body->setCenterOfMassTransform(btTransform(Turn(pitch, roll),
                                             slope->getWorldTransform() * V(0, top + lift + 0.0005, z)));
}
// A static 10 x 1 x 40 ramp (mass 0) pitched by degrees. Callers pass 0.5 as its top because that
// is half its 1 m thickness.
btRigidBody* Slope(Scene& s, double degrees, double friction) {
  btRigidBody* slope = s.Box(10, 1, 40, 0, 0, 0, 0, degrees, 0);
  Friction(slope, friction);
  return slope;
}
void Place(btRigidBody* b, const btVector3& at) {
  // Keeps the body's current rotation and moves only its centre. Callers can therefore turn a body
  // first and then place it from extents measured in that turn.
  b->setCenterOfMassTransform(btTransform(b->getWorldTransform().getRotation(), at));
}

// Billiards on the cloth -----------------------------------------------------------------
void Billiards(GameFigures& out) {
  {
    Scene s;
    Cloth(s);
    // The ball rests on the cloth. Two steps let contact settle before the velocity is set, so the
    // first step's contact does not disturb the launch.
    btRigidBody* ball = ClothBall(s, 0, -15);
    s.Step(2);
    SetVel(ball, V(0, 0, 1));
    // With v along +z, a spin of v / kBR about +x gives zero velocity at the contact point
    // ((1/kBR, 0, 0) x (0, -kBR, 0) = (0, 0, -1)). The ball starts rolling, not sliding. The 1800
    // steps are the 30 s of bl1.
    SetOmega(ball, V(1 / kBR, 0, 0));
    s.Step(1800);
    out["bl1"] = Vel(ball).z();
    out["bl2"] = std::fabs(Pos(ball).x());
  }
  {
    Scene s;
    Cloth(s);
    btRigidBody* object = ClothBall(s, 0, 0);
    // The cue sits one diameter plus 0.5 mm behind the object ball, so the two do not start
    // overlapping.
    btRigidBody* cue = ClothBall(s, 0, -2 * kBR - 0.0005);
    s.Step(5);
    // No spin is set, so the cue slides square into the object ball: a stun shot. bl3 expects it
    // nearly stopped after the 60 steps, and bl4 expects the object ball at 5/7 of 3 m/s.
    SetVel(cue, V(0, 0, 3));
    s.Step(60);
    out["bl3"] = Flat(Vel(cue));
    out["bl4"] = Vel(object).z();
  }
  {
    Scene s;
    Cloth(s);
    btRigidBody* last = nullptr;
    // The three balls sit exactly one diameter apart, touching with no gap. last keeps the
    // farthest one, at z = 4 kBR.
    for (int i = 0; i <= 2; ++i) last = ClothBall(s, 0, 2 * kBR * i);
    btRigidBody* cue = ClothBall(s, 0, -2 * kBR - 0.0005);
    s.Step(5);
    SetVel(cue, V(0, 0, 2));
    // A speed of 2 with a spin of 2 / kBR rolls the cue ball into the row without slipping, as in
    // the first scene.
    SetOmega(cue, V(2 / kBR, 0, 0));
    double fastest = 0;
    // The peak over the 12 steps is kept, not the final value, so the figure is the speed the push
    // hands to the last ball. bl5 divides it by the cue's 2 m/s.
    s.Step(12, [&](int) { fastest = std::max(fastest, double(Vel(last).z())); });
    out["bl5"] = fastest / 2;
  }
}

// Pins and barrels tipping over ---------------------------------------------------------
constexpr double kPR = 0.06, kPH = 0.38, kPM = 1.5;

void Tipping(GameFigures& out) {
  {
    Scene s;
    s.Floor();
    btRigidBody* pin = Cylinder(s, kPR, kPH, V(0, kPH / 2, 0), kPM);
    s.Step(5);
    SetVel(pin, V(0.75, 0, 0));
    // Centre velocity 0.75 plus a spin of 0.75 / (kPH / 2) about -z gives the top 1.5 m/s and the
    // base 0. The pin tips about its foot, as bw1 and bw2 describe. bw1 expects a centre height of
    // kPR, the pin lying on its side.
    SetOmega(pin, V(0, 0, -0.75 / (kPH / 2)));
    double deepest = 0;
    // CylinderLowest is negated, so the figure grows as the pin's lowest point goes below the
    // floor. The maximum over 180 steps (3 s) is kept.
    s.Step(180, [&](int) { deepest = std::max(deepest, -CylinderLowest(pin, kPR, kPH)); });
    out["bw1"] = Pos(pin).y();
    out["bw2"] = deepest;
  }
  {
    Scene s;
    s.Floor();
    btRigidBody* barrel = Cylinder(s, 0.3, 0.8, V(0, 0.4, 0), 20);
    s.Step(5);
    // The barrel is thrown up and sideways while spinning, so it goes over its rim. bw4 expects
    // its centre at its 0.3 radius once it lies on its side.
    SetVel(barrel, V(1.6, 1.2, 0));
    SetOmega(barrel, V(0, 0, -4));
    double deepest = 0;
    s.Step(240, [&](int) { deepest = std::max(deepest, -CylinderLowest(barrel, 0.3, 0.8)); });
    out["bw3"] = deepest;
    out["bw4"] = Pos(barrel).y();
  }
}

// Marbles ------------------------------------------------------------------------------------
double MarbleDown(double degrees, int steps) {
  Scene s;
  btRigidBody* slope = Slope(s, degrees, 0.5);
  // The marble is made at the origin and only then moved onto the ramp by OnSlope, which places
  // its centre kGR above the face at z = -15.
  btRigidBody* m = BigMarble(s, 0, 0, 0);
  OnSlope(m, slope, degrees, 0.5, kGR, -15);
  s.Step(steps);
  // Returns the full speed, so rolling and sliding are judged alike: 60 steps is the 1 s of mb2,
  // and 30 steps is the 0.5 s of mb3 and mb4.
  return Vel(m).length();
}

void Marbles(GameFigures& out) {
  {
    Scene s;
    // A 1 t platform 0.2 thick centred at y = -0.1, so its top is y = 0. The marble starts kGR +
    // 0.5 mm above that top.
    btRigidBody* platform = s.Box(4, 0.2, 20, 0, -0.1, 0, 1000);
    Free(platform);
    Friction(platform, 1);
    btRigidBody* m = BigMarble(s, 0, kGR + 0.0005, -8);
    s.Step(2);
    // The platform is set moving only after two steps, once the marble is resting. mb1 expects the
    // marble's z speed to reach 2/7 of the platform's 2 m/s.
    SetVel(platform, V(0, 0, 2));
    s.Step(60);
    out["mb1"] = Vel(m).z();
  }
  out["mb2"] = MarbleDown(5, 60);
  out["mb3"] = MarbleDown(45, 30);
  // At 70 degrees tan exceeds 7/2 times 0.5, so the marble slides rather than rolls; mb4 expects g
  // (sin - mu cos) times 0.5 s.
  out["mb4"] = MarbleDown(70, 30);
}

// A car 2 km out -------------------------------------------------------------------------------
void Cars(GameFigures& out) {
  {
    Scene s;
    Road(s, 2000, 1400, 2000);
    // The car is built 2 km out (x 2000, z 1420) and given 60 steps to settle before any force is
    // applied.
    Car car = MakeCar(s, 2000, 1420);
    s.Step(60);
    // All four wheels, indices 0 to 3, get 1500 N. cv2 expects 6 x 6000 / 800 m/s after the 360
    // steps. cv1 measures the sideways drift from x = 2000.
    for (int i = 0; i < 4; ++i) car.vehicle->applyEngineForce(1500, i);
    s.Step(360);
    out["cv1"] = std::fabs(Pos(car.chassis).x() - 2000);
    out["cv2"] = Forward(car.chassis);
  }
  {
    Scene s;
    // A 40 m box rolled 10 degrees (the last angle) far out at (-2000, 0, -2000). The car is built
    // at the origin and then moved onto it.
    btRigidBody* slope = s.Box(40, 1, 40, -2000, 0, -2000, 0, 0, 10);
    Car car = MakeCar(s, 0, 0);
    // The chassis takes the slope's roll, and its centre sits 0.5 + 1.2 above the slope's centre
    // along the slope's normal; the 0.5 is half the slope's thickness.
    car.chassis->setCenterOfMassTransform(btTransform(Turn(0, 10), slope->getWorldTransform() * V(0, 0.5 + 1.2, 0)));
    s.Step(60);
    // The first 60 steps let the suspension settle. Only drift from 1 s to 4 s counts toward cv3.
    const btVector3 from = Pos(car.chassis);
    s.Step(180);
    out["cv3"] = (Pos(car.chassis) - from).length();
  }
}

// Joints under load ---------------------------------------------------------------------------

void Joints(GameFigures& out) {
  {
    Scene s;
    std::vector<Pivots> joints;
    btRigidBody* prev = nullptr;
    for (int i = 1; i <= 10; ++i) {
      // Link i is 0.2 tall with its centre at 5 - 0.2 i + 0.1, so it spans 5 - 0.2 i to 5 - 0.2 (i
      // - 1). For i = 1 that is 4.8 to 5.0, and the ten links hang down from y = 5.
      btRigidBody* link = s.Box(0.05, 0.2, 0.05, 0, 5 - 0.2 * i + 0.1, 0, 0.2, 0, 0, kType2);
      // Each link is tied to the previous one at their shared end, and the first to nothing at y =
      // 5. BallJoint records every pivot pair in joints for WidestGap.
      if (prev)
        BallJoint(s, joints, prev, link, V(0, 5 - 0.2 * (i - 1), 0));
      else
        BallJoint(s, joints, link, nullptr, V(0, 5, 0));
      prev = link;
    }
    // The 100 kg cube is centred at 2.85, so its top is at 3, where the tenth link ends (5 - 10 x
    // 0.2).
    btRigidBody* weight = s.Box(0.3, 0.3, 0.3, 0, 3 - 0.15, 0, 100, 0, 0, kType2);
    BallJoint(s, joints, prev, weight, V(0, 3, 0));
    double widest = 0;
    s.Step(180, [&](int) { widest = std::max(widest, WidestGap(joints)); });
    out["jn1"] = widest;
  }
  {
    Scene s;
    // The 1 x 2 door is centred at x 0.5, so its edge lies on x = 0. The hinge pivot (0, 1, 0) is
    // turned into door coordinates by Local. The axis is local +y, which for the unturned door is
    // vertical.
    btRigidBody* door = s.Box(1, 2, 0.05, 0.5, 1, 0, 20);
    // With damping zeroed, any loss of spin in jn2 comes from the constraint solver alone.
    door->setDamping(0, 0);
    s.Keep(new btHingeConstraint(*door, Local(door, V(0, 1, 0)), V(0, 1, 0)));
    s.Step(2);
    // The spin and the centre velocity agree with a turn about the hinge: (0, 2, 0) x (0.5, 0, 0)
    // = (0, 0, -1). jn2 divides the spin left after 300 steps by the starting 2.
    SetOmega(door, V(0, 2, 0));
    SetVel(door, V(0, 0, -1));
    s.Step(300);
    out["jn2"] = door->getAngularVelocity().y() / 2;
  }
  {
    Scene s;
    const double a = Rad(10);
    // The 1 m rod's centre sits half its length from the pivot (0, 5, 0) at 10 degrees out, and
    // the rod itself is turned by those 10 degrees.
    btRigidBody* rod = s.Box(0.02, 1, 0.02, 0.5 * std::sin(a), 5 - 0.5 * std::cos(a), 0, 1, 0, 10, kType2);
    rod->setDamping(0, 0);
    // A hinge axis is given in the body's frame. The transposed basis turns world z into rod
    // coordinates, so the rod swings in the x-y plane.
    s.Keep(new btHingeConstraint(*rod, Local(rod, V(0, 5, 0)),
                                 rod->getWorldTransform().getBasis().transpose() * V(0, 0, 1)));
    std::vector<double> crossings;
    double last = Pos(rod).x();
    s.Step(360, [&](int i) {
      const double x = Pos(rod).x();
      // A downward crossing of x = 0 is found between two steps and placed by linear
      // interpolation. For last 0.03 and x -0.01 the crossing falls 0.75 of the way through step
      // i.
      if (last > 0 && x <= 0) crossings.push_back((i - 1 + last / (last - x)) * kStep);
      last = x;
    });
    // The time between the second and third crossings gives one full period and skips the first.
    // With fewer than three crossings the figure is 0.
    out["jn3"] = crossings.size() >= 3 ? crossings[2] - crossings[1] : 0;
  }
  {
    Scene s;
    // On a 1 m arm at 60 degrees, r = sin 60 is the orbit radius and the bob hangs 5 - cos 60 =
    // 4.5 high.
    const double a = Rad(60), r = std::sin(a);
    btRigidBody* bob = s.Ball(0.05, r, 5 - std::cos(a), 0, 5, kType2);
    bob->setDamping(0, 0);
    s.Keep(new btPoint2PointConstraint(*bob, Local(bob, V(0, 5, 0))));
    s.Step(1);
    // Conical-pendulum speed; here r tan a = 1.5, so v = sqrt(1.5 kG).
    const double v = std::sqrt(kG * r * std::tan(a));
    // The first step lets the joint take hold but also lets the bob fall. Place puts it back on
    // the cone before launch.
    Place(bob, V(r, 5 - std::cos(a), 0));
    SetVel(bob, V(0, 0, -v));
    // A spin of v / r about y turns the ball with its orbit ((0, v/r, 0) x (r, 0, 0) = (0, 0,
    // -v)), as if it were fixed to the arm.
    SetOmega(bob, V(0, v / r, 0));
    double lo = 1e30, hi = -1e30;
    s.Step(180, [&](int) {
      const btVector3 p = Pos(bob);
      // The cone angle from the vertical through the pivot, in degrees. lo and hi start at plus
      // and minus 1e30, so the first step sets both.
      const double cone = std::atan2(Flat(p), 5 - p.y()) * 180 / kPi;
      lo = std::min(lo, cone);
      hi = std::max(hi, cone);
    });
    out["jn4"] = lo;
    out["jn5"] = hi;
  }
  {
    Scene s;
    s.Floor();
    std::vector<Pivots> joints;
    std::vector<btRigidBody*> parts;
    for (int i = 0; i <= 5; ++i) {
      // Six 0.3 m boxes touch end to end along x at y = 3. The joint between boxes i - 1 and i is
      // at their shared end, x = 0.3 i - 0.15.
      btRigidBody* part = s.Box(0.3, 0.1, 0.1, 0.3 * i, 3, 0, 2, 0, 0, kType2);
      if (!parts.empty()) {
        // The hinge axes alternate, z for even i and y for odd i, so neighbouring joints bend in
        // different planes.
        const btVector3 at = V(0.3 * i - 0.15, 3, 0), pin = i % 2 == 0 ? V(0, 0, 1) : V(0, 1, 0);
        Hinge(s, joints, parts.back(), part, at, pin);
      }
      parts.push_back(part);
    }
    // Spinning the first box at 200 degrees per second sets the chain twisting as it drops onto
    // the floor.
    SetOmega(parts[0], V(0, 0, Rad(200)));
    double widest = 0;
    s.Step(300, [&](int) { widest = std::max(widest, WidestGap(joints)); });
    double fastest = 0;
    // Taken once, after the 300 steps: jn7 expects every part to be at rest by 5 s.
    for (auto* p : parts) fastest = std::max(fastest, double(Vel(p).length()));
    out["jn6"] = widest;
    out["jn7"] = fastest;
  }
}

// A player landing ---------------------------------------------------------------------------

void Players(GameFigures& out) {
  {
    Scene s;
    btRigidBody* slope = s.Box(40, 1, 40, 0, 0, 0, 0, 40, 0);
    Player p = MakePlayer(s, 0, 60, 0);
    // Five seconds to fall and land. The drift is measured over the next 120 steps (2 s).
    s.Step(300);
    const btVector3 from = Feet(p);
    s.Step(120);
    out["pc1"] = (Feet(p) - from).length();
    // pc2 expects 0: 0.4 sin 40 less the height Above reports for the player over the slope's 0.5
    // top.
    out["pc2"] = 0.4 * std::sin(Rad(40)) - Above(p, slope, 0.5);
  }
  {
    Scene s;
    btRigidBody* slope = s.Box(40, 1, 400, 0, 0, 0, 0, 50, 0);
    Player p = MakePlayer(s, 0, 60, 0);
    btVector3 from;
    s.Step(300, [&](int i) {
      // The feet are sampled at step 270 (4.5 s). The slide to step 300 is projected onto the
      // slope's own z direction, so only motion down the slope counts toward pc3.
      if (i == 270) from = Feet(p);
    });
    out["pc3"] = (Feet(p) - from).dot(Along(slope, 0, 0, 1));
  }
  {
    Scene s;
    s.Floor();
    // A loose 1 t crate of 2 x 1 x 2 resting on the floor, top at y = 1. pc4 expects the player's
    // feet there after 420 steps (7 s).
    s.Box(2, 1, 2, 0, 0.5, 0, 1000);
    Player p = MakePlayer(s, 0, 150, 0);
    s.Step(420);
    out["pc4"] = p.Feet();
  }
  {
    Scene s;
    // A 1 cm plate with its top at y = 0. The player starts 1 cm above it, and 30 steps let it
    // settle before the 20 s of drift is measured.
    s.Box(20, 0.01, 20, 0, -0.005, 0);
    Player p = MakePlayer(s, 0, 0.01, 0);
    s.Step(30);
    const btVector3 from = Feet(p);
    s.Step(1200);
    out["pc6"] = (Feet(p) - from).length();
  }
  {
    Scene s;
    // A ledge with its top at 30 above a 2 cm plate 100 m long in z (1990 to 2090), both about 2
    // km out.
    s.Box(4, 1, 4, 2000, 29.5, 2000);
    s.Box(60, 0.02, 100, 2000, -0.01, 2040);
    Player p = MakePlayer(s, 2000, 30, 2000);
    // setWalkDirection moves the controller by this much each step, so 10 kStep a step is 10 m/s,
    // the speed in pc5.
    p.controller->setWalkDirection(V(0, 0, 10 * kStep));
    double lowest = 1e30;
    s.Step(300, [&](int i) {
      // The first 30 steps are skipped; the lowest feet after that must not fall below the plate's
      // top at 0.
      if (i > 30) lowest = std::min(lowest, p.Feet());
    });
    out["pc5"] = lowest;
  }
}

// Stacks -------------------------------------------------------------------------------------
// A 5 mm plate 0.3 m long leaning 30 degrees off upright on a frictionless wall (its face
// the plane x = 0); gives how far its centre sank in 5 s.
double Leaning(double friction) {
  Scene s;
  Friction(s.Floor(), 1);
  // A frictionless 0.2 m block centred at x 0.1, so its face is the plane x = 0.
  Friction(s.Box(0.2, 1, 1, 0.1, 0.5, 0), 0);
  btRigidBody* plate = s.Box(0.005, 0.3, 0.2, 0, 0, 0, 0.2, 0, -30);
  double x = -1e30;
  // The plate is first turned 30 degrees at the origin. The largest x among its eight corners is
  // then how far it reaches toward the wall.
  for (int sx : {-1, 1})
    for (int sy : {-1, 1})
      for (int sz : {-1, 1}) x = std::max(x, double(Point(plate, sx * 0.0025, sy * 0.15, sz * 0.1).x()));
  // The plate is shifted so its farthest corner is 0.5 mm short of the wall and its lowest point
  // 0.5 mm above the floor.
  Place(plate, V(-0.0005 - x, 0.0005 - Lowest(plate, 0.005, 0.3, 0.2), 0));
  // Bullet multiplies the two bodies' frictions by default, so with the floor at 1 the plate's
  // value is the floor's effective mu. tan 30 / 2 is about 0.29, so 0.4 should stand (sk5) and 0.2
  // slide (sk6).
  Friction(plate, friction);
  const double from = Pos(plate).y();
  s.Step(300);
  return from - Pos(plate).y();
}

void Stacks(GameFigures& out) {
  {
    Scene s;
    s.Floor();
    s.Box(1, 1, 1, 0, 0.5, 0, 1000);
    // A 7 g coin 2 mm thick with its centre at 1.0015, 0.5 mm above the crate's top at 1. sk1
    // expects it to settle to 1.001.
    btRigidBody* coin = Cylinder(s, 0.012, 0.002, V(0.1, 1.0015, 0.1), 0.007);
    s.Step(600);
    out["sk1"] = Pos(coin).y();
  }
  {
    Scene s;
    s.Floor();
    btRigidBody* top = nullptr;
    // Six 1 m crates with 0.5 mm gaps. Each is 10^0.6 (about 3.98) times heavier than the one
    // below: 0.1 kg at the bottom to 100 kg on top.
    for (int i = 0; i <= 5; ++i) top = s.Box(1, 1, 1, 0, 0.5 + i * 1.0005, 0, 0.1 * std::pow(10, i * 3 / 5.0));
    s.Step(300);
    out["sk2"] = Pos(top).y();
  }
  {
    Scene s;
    s.Floor();
    btRigidBody* top = nullptr;
    // Ten 2 cm plates spaced 2.05 cm apart, so the top centre starts at 0.1945. Touching, it would
    // sit at 0.01 + 9 x 0.02 = 0.19, the value sk3 expects.
    for (int i = 0; i <= 9; ++i) top = s.Box(1, 0.02, 1, 0, 0.01 + i * 0.0205, 0, 5);
    const btVector3 from = Pos(top);
    s.Step(1200);
    out["sk3"] = Pos(top).y();
    out["sk4"] = Flat(Pos(top) - from);
  }
  out["sk5"] = Leaning(0.4);
  out["sk6"] = Leaning(0.2);
}

// Crates and a barrel on slopes at many angles ---------------------------------------------
btRigidBody* SlopeCrate(Scene& s, double degrees, double mu) {
  // The slope's friction is 1, so under Bullet's product rule the crate's mu is the pair's mu.
  btRigidBody* slope = Slope(s, degrees, 1);
  btRigidBody* crate = s.Box(1, 1, 1, 0, 0, 0, 10);
  OnSlope(crate, slope, degrees, 0.5, 0.5, -15);
  Friction(crate, mu);
  return crate;
}

void Slopes(GameFigures& out) {
  {
    Scene s;
    // At 0.9 tan 10 the crate slides with acceleration g (sin - 0.9 tan cos) = 0.1 g sin 10. sp1
    // expects 3 s of that.
    btRigidBody* crate = SlopeCrate(s, 10, 0.9 * std::tan(Rad(10)));
    s.Step(180);
    out["sp1"] = Vel(crate).length();
  }
  {
    Scene s;
    // At 1.1 tan 10, and at 1.05 tan 40 below, mu exceeds tan, so sp5 and sp2 expect the crate to
    // hold.
    btRigidBody* crate = SlopeCrate(s, 10, 1.1 * std::tan(Rad(10)));
    const btVector3 from = Pos(crate);
    s.Step(180);
    out["sp5"] = (Pos(crate) - from).length();
  }
  {
    Scene s;
    btRigidBody* crate = SlopeCrate(s, 40, 1.05 * std::tan(Rad(40)));
    const btVector3 from = Pos(crate);
    s.Step(180);
    out["sp2"] = (Pos(crate) - from).length();
  }
  {
    Scene s;
    btRigidBody* crate = SlopeCrate(s, 40, 0.9 * std::tan(Rad(40)));
    s.Step(60);
    out["sp3"] = Vel(crate).length();
  }
  {
    Scene s;
    btRigidBody* slope = Slope(s, 20, 1);
    btRigidBody* barrel = Cylinder(s, 0.3, 0.8, V(0, 0, 0), 20);
    // The extra 90 degrees of roll lays the barrel on its side, and the lift is its 0.3 radius.
    // sp4 expects it to roll at 2/3 g sin 20.
    OnSlope(barrel, slope, 20, 0.5, 0.3, -15, 90);
    barrel->setDamping(0, 0);
    s.Step(60);
    out["sp4"] = Vel(barrel).length();
  }
}

// Bodies of very different masses thrown at each other ------------------------------------
void Throws(GameFigures& out) {
  {
    Scene s;
    btRigidBody* ball = s.Ball(0.05, -3, 0, 0, 0.1);
    btRigidBody* crate = s.Box(1, 1, 1, 0, 0, 0, 100);
    Free(ball);
    Free(crate);
    // Restitutions multiply by default, so the pair's is 0.5 x 1 = 0.5, the value hx1 expects as
    // parting over closing speed.
    ball->setRestitution(0.5f);
    crate->setRestitution(1);
    SetVel(ball, V(50, 0, 0));
    s.Step(20);
    out["hx1"] = (Vel(crate).x() - Vel(ball).x()) / 50;
    // Momentum after the impact over the 0.1 kg x 50 m/s = 5 before it.
    out["hx2"] = (0.1 * Vel(ball).x() + 100 * Vel(crate).x()) / 5;
  }
  {
    Scene s;
    btRigidBody* big = s.Box(2, 2, 2, -3, 0, 0, 1000);
    // A 2 m, 1 t box at x -3 is driven into a 0.5 m, 1 kg box at the origin. With restitution 0
    // they should move on together at 10 x 1000 / 1001.
    btRigidBody* small = s.Box(0.5, 0.5, 0.5, 0, 0, 0, 1);
    for (auto* c : {big, small}) {
      Free(c);
      c->setRestitution(0);
    }
    SetVel(big, V(10, 0, 0));
    s.Step(30);
    out["hx3"] = Vel(small).x();
  }
  {
    Scene s;
    const double r = 0.1;
    btRigidBody* a = s.Ball(r, 0, 0, 0, 1);
    // b is offset in z by 2r sin 45, so at contact the line of centres runs at 45 degrees. n is
    // the unit vector along it from b to a.
    btRigidBody* b = s.Ball(r, -0.5, 0, -2 * r * std::sin(Rad(45)), 1);
    for (auto* x : {a, b}) {
      Free(x);
      x->setRestitution(0);
    }
    SetVel(b, V(20, 0, 0));
    s.Step(20);
    const btVector3 n = V(std::cos(Rad(45)), 0, std::sin(Rad(45)));
    // With restitution 0 the balls should not part along the normal, so hx4 expects 0.
    out["hx4"] = (Vel(a) - Vel(b)).dot(n) / 20;
  }
  {
    Scene s;
    btRigidBody* ball = s.Ball(0.1, -3, 0, 0.3, 1);
    btRigidBody* crate = s.Box(1, 1, 1, 0, 0, 0, 10);
    Free(ball);
    Free(crate);
    ball->setRestitution(1);
    crate->setRestitution(1);
    SetVel(ball, V(30, 0, 0));
    SetOmega(crate, V(0, 10, 0));
    auto total = [&] {
      // Kinetic energy: the 1 kg ball, 0.5 x 10 for the crate's motion, and the crate's spin with
      // I = m / 6 = 10 / 6 for a unit cube. The squared length of omega is enough because a cube's
      // inertia is the same about every axis. hx7 keeps the peak over e0.
      return 0.5 * Vel(ball).length2() + 5 * Vel(crate).length2() +
             0.5 * (10.0 / 6) * crate->getAngularVelocity().length2();
    };
    const double e0 = total();
    double most = 0;
    s.Step(20, [&](int) { most = std::max(most, total()); });
    out["hx7"] = most / e0;
  }
  {
    Scene s;
    s.Floor()->setRestitution(0);
    btRigidBody* crate = s.Box(1, 0.5, 1, 0, 3, 0, 10);
    crate->setRestitution(0);
    SetVel(crate, V(0, -15, 0));
    SetOmega(crate, V(0, 20, 0));
    double deepest = 0, top = -1e30;
    bool touched = false;
    s.Step(120, [&](int) {
      deepest = std::max(deepest, -Lowest(crate, 1, 0.5, 1));
      // Contact is taken to have begun once the fall has stopped (vertical speed above -0.01).
      // From then on the highest lowest point is any bounce.
      if (Vel(crate).y() > -0.01) touched = true;
      if (touched) top = std::max(top, Lowest(crate, 1, 0.5, 1));
    });
    out["hx5"] = deepest;
    out["hx6"] = top;
  }
  {
    Scene s;
    s.Box(10, 0.02, 10, 0, -0.01, 0);
    // The 80 degree pitch brings the plate down nearly edge first at 20 m/s onto a 2 cm plate
    // whose top is at 0.
    btRigidBody* plate = s.Box(1, 0.02, 1, 0, 2, 0, 10, 80, 0);
    SetVel(plate, V(0, -20, 0));
    double deepest = 0;
    s.Step(120, [&](int) { deepest = std::max(deepest, -Lowest(plate, 1, 0.02, 1)); });
    out["tn1"] = deepest;
  }
  {
    Scene s;
    s.Floor();
    btRigidBody* d = s.Box(0.025, 0.05, 0.008, 0, 0.025, 0, 0.01);
    s.Step(2);
    SetOmega(d, V(8, 0, 0));
    // The 0.2 m/s along z and the spin of 8 about x cancel at the middle of the domino's base (8 x
    // 0.025 = 0.2), so it tips over about its foot. tn3 expects it lying flat with its centre at
    // half its 0.8 cm thickness.
    SetVel(d, V(0, 0.032, 0.2));
    double deepest = 0;
    s.Step(180, [&](int) { deepest = std::max(deepest, -Lowest(d, 0.025, 0.05, 0.008)); });
    out["tn3"] = Pos(d).y();
    out["tn4"] = deepest;
  }
  {
    Scene s;
    s.Floor();
    btRigidBody* card = s.Box(0.06, 0.001, 0.09, 0, 0.02, 0, 0.002);
    // A 2 g, 1 mm card skimmed across the floor at 10 m/s while spinning 30 rad/s. tn2 keeps its
    // deepest point below the floor.
    SetVel(card, V(10, -2, 0));
    SetOmega(card, V(0, 30, 0));
    double deepest = 0;
    s.Step(120, [&](int) { deepest = std::max(deepest, -Lowest(card, 0.06, 0.001, 0.09)); });
    out["tn2"] = deepest;
  }
}

}  // namespace

GameFigures RunBulletFourthGameCases() {
  // The groups write distinct keys into one map, which the test reads by row name beside the
  // application's figures.
  GameFigures out;
  Billiards(out);
  Tipping(out);
  Marbles(out);
  Cars(out);
  Joints(out);
  Players(out);
  Stacks(out);
  Slopes(out);
  Throws(out);
  return out;
}
