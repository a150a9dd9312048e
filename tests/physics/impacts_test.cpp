// Fast hits met by contacts at the time of impact: the impulse a hit with friction hands
// out stays inside the friction cone and leaves nothing of the approach, a fast ball
// hitting a wall head-on leaves as it came, turning no more than it did, a body that a
// hit stops dead stays on what stopped it, and two balls glancing off each other take
// the impulse of their elasticity and friction along and across their line of centres
// as they touch. Every case runs on our side and in raw Bullet with its own continuous
// collision, whose figures are printed beside ours.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "physics/body.h"
#include "physics/body_commands.h"
#include "scene/world_commands.h"
#include "tests/physics/bullet_reference.h"
#include "tests/physics/fast_bodies_fixture.h"

namespace gh::test {
namespace {

using Impacts = FastBodiesTest;

constexpr float kBall = 0.1f;  // radius

// ---- A glancing hit with friction ---------------------------------------------------

// A 1 kg ball flying along +x meets the middle of a 1 m box's -x face as the box flies
// past along +z at the same speed, both without gravity or drag, elasticity 0.
struct Glance {
  float speed;
  float boxMass;
  float friction;  // each body's: the contact's is its square
};

// The ball meets the face 0.5 s in, a third of a step after a step begins.
constexpr float kMeeting = 0.5f + 1.0f / 180;
constexpr int kHitSteps = 60;

btVector3 BallStart(const Glance& g) { return btVector3(-0.5f - kBall - g.speed * kMeeting, 0, 0); }
btVector3 BoxStart(const Glance& g) { return btVector3(0, 0, -g.speed * kMeeting); }

// Where the two are after a step: the ball's centre and velocity, the box's pose,
// velocity and turning.
struct Moment {
  btVector3 ball, ballVelocity;
  btTransform box;
  btVector3 boxVelocity, boxTurning;
};

// What the hit did: the ball's velocity change over it (the step it came in and two more,
// along the face's normal x and across it), the speed at which the ball still comes at
// the face where it hit after it, and the deepest it went into the box.
struct Hit {
  btVector3 change = btVector3(0, 0, 0);
  float approach = 0, deepest = 0;
  bool met = false;
};

Hit Judge(const std::vector<Moment>& track, float speed) {
  Hit h;
  const btVector3 before(speed, 0, 0);
  size_t first = track.size();
  for (size_t s = 0; s < track.size(); ++s) {
    const Moment& m = track[s];
    // The ball's radius less its centre's distance from the box (1 m).
    const btVector3 local = m.box.invXform(m.ball);
    btVector3 outside(0, 0, 0);
    float inside = -INFINITY;
    for (int i = 0; i < 3; ++i) {
      outside[i] = std::max(std::fabs(local[i]) - 0.5f, 0.0f);
      inside = std::max(inside, std::fabs(local[i]) - 0.5f);
    }
    h.deepest = std::max(h.deepest, kBall - (outside.isZero() ? inside : outside.length()));
    if (first == track.size() && (m.ballVelocity - before).length() > 0.001f * speed) first = s;
  }
  if (first == 0 || first + 2 >= track.size()) return h;
  h.met = true;
  h.change = track[first + 2].ballVelocity - before;
  // Where the ball met the face: its place on the face when the ball came to it in the
  // step of the hit, each going on as it came.
  const Moment& start = track[first - 1];
  const float t = (start.box.getOrigin().x() - 0.5f - kBall - start.ball.x()) / speed;
  const btVector3 at(-0.5f, 0, start.ball.z() - (start.box.getOrigin().z() + speed * t));
  const Moment& m = track[first];
  const btVector3 face = m.boxVelocity + m.boxTurning.cross(at);
  h.approach = m.ballVelocity.x() - face.x();
  return h;
}

std::vector<Hit> OurGlances(const std::vector<Glance>& glances) {
  std::vector<Ref<TBody>> balls, boxes;
  for (size_t i = 0; i < glances.size(); ++i) {
    const Glance& g = glances[i];
    const btVector3 lane(0, float(i) * 10, 0);
    Ref<TBody> ball = CreateBodySphere(kBall, nullptr);
    Ref<TBody> box = CreateBodyBox(1, 1, 1, nullptr);
    for (TBody* b : {ball.get(), box.get()}) {
      b->collisiontype = 1;
      Drifting(b);
      b->SetElasticity(0);
      b->SetFriction(g.friction, g.friction);
    }
    ball->SetMass(1);
    box->SetMass(g.boxMass);
    const btVector3 at = BallStart(g) + lane, boxAt = BoxStart(g) + lane;
    ball->SetPositionf(at.x(), at.y(), at.z(), 1);
    box->SetPositionf(boxAt.x(), boxAt.y(), boxAt.z(), 1);
    const float v[3] = {g.speed, 0, 0}, w[3] = {0, 0, g.speed};
    ball->SetVelocity(v, 1);
    box->SetVelocity(w, 1);
    balls.push_back(ball);
    boxes.push_back(box);
  }
  std::vector<std::vector<Moment>> tracks(glances.size());
  for (int s = 0; s < kHitSteps; ++s) {
    UpdateWorld(1);
    for (size_t i = 0; i < glances.size(); ++i)
      tracks[i].push_back({Vector(balls[i]->WorldPosition()), VelocityOf(balls[i].get()), PoseOf(boxes[i].get()),
                           VelocityOf(boxes[i].get()), TurningOf(boxes[i].get())});
  }
  std::vector<Hit> hits;
  for (size_t i = 0; i < glances.size(); ++i) hits.push_back(Judge(tracks[i], glances[i].speed));
  return hits;
}

std::vector<Hit> BulletGlances(const std::vector<Glance>& glances) {
  BulletWorld bullet;
  btCollisionShape* ballShape = bullet.Keep(std::make_unique<btSphereShape>(kBall));
  btCollisionShape* boxShape = bullet.Keep(std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f)));
  std::vector<btRigidBody*> balls, boxes;
  for (size_t i = 0; i < glances.size(); ++i) {
    const Glance& g = glances[i];
    const btVector3 lane(0, float(i) * 10, 0);
    btRigidBody* ball = bullet.Add(ballShape, 1, BallStart(g) + lane);
    btRigidBody* box = bullet.Add(boxShape, g.boxMass, BoxStart(g) + lane);
    for (btRigidBody* b : {ball, box}) {
      Drifting(b);
      b->setRestitution(0);
      b->setFriction(g.friction);
    }
    SweptInBullet(ball, kBall);
    SweptInBullet(box, 0.5f);
    ball->setLinearVelocity(btVector3(g.speed, 0, 0));
    box->setLinearVelocity(btVector3(0, 0, g.speed));
    balls.push_back(ball);
    boxes.push_back(box);
  }
  std::vector<std::vector<Moment>> tracks(glances.size());
  for (int s = 0; s < kHitSteps; ++s) {
    bullet.Step();
    for (size_t i = 0; i < glances.size(); ++i)
      tracks[i].push_back({balls[i]->getWorldTransform().getOrigin(), balls[i]->getLinearVelocity(),
                           boxes[i]->getWorldTransform(), boxes[i]->getLinearVelocity(),
                           boxes[i]->getAngularVelocity()});
  }
  std::vector<Hit> hits;
  for (size_t i = 0; i < glances.size(); ++i) hits.push_back(Judge(tracks[i], glances[i].speed));
  return hits;
}

TEST_F(Impacts, AGlancingHitWithFrictionStaysInsideTheFrictionCone) {
  const std::vector<Glance> glances = {
      {100, 1, 0.5f}, {100, 100, 0.5f}, {30, 1, 0.5f}, {5, 1, 0.5f}, {100, 1, 1}, {100, 1, 0},
  };
  const std::vector<Hit> ours = OurGlances(glances), theirs = BulletGlances(glances);
  std::printf(
      "the ball's velocity change across the face over that along its normal (y, z), the approach left (m/s)\n"
      "and how deep it went (mm): ours | Bullet\n");
  auto row = [](const Hit& h) {
    const float normal = -h.change.x();
    std::printf("%6.3f %6.3f %7.2f %6.1f", double(normal != 0 ? std::fabs(h.change.y()) / normal : 0),
                double(normal != 0 ? std::fabs(h.change.z()) / normal : 0), double(h.approach),
                double(h.deepest * 1000));
  };
  for (size_t i = 0; i < glances.size(); ++i) {
    const Glance& g = glances[i];
    const float mu = g.friction * g.friction;
    std::printf("  %5.0f m/s, box %5.0f kg, friction %.2f: ", double(g.speed), double(g.boxMass), double(mu));
    row(ours[i]);
    std::printf(" | ");
    row(theirs[i]);
    std::printf("\n");
    SCOPED_TRACE(testing::Message() << g.speed << " m/s, box " << g.boxMass << " kg, friction " << mu);
    const Hit& h = ours[i];
    ASSERT_TRUE(h.met) << "they never met";
    EXPECT_LT(h.deepest, 0.03f) << "went into the box";
    ASSERT_LT(h.change.x(), -0.1f * g.speed) << "the hit did not push the ball back";
    // Coulomb's bound on each friction direction, and nothing of the approach left.
    EXPECT_LE(std::fabs(h.change.y()), mu * -h.change.x() * 1.02f + 0.01f);
    EXPECT_LE(std::fabs(h.change.z()), mu * -h.change.x() * 1.02f + 0.01f);
    EXPECT_LE(h.approach, 0.02f * g.speed) << "still comes at the box";
  }
}

// ---- A fast ball against a wall ------------------------------------------------------

TEST_F(Impacts, AFastBallOffAWallLeavesAsTheLawsOfImpactGive) {
  // A ball (r 0.1 m) flies without gravity into the face of a static box at 50 and 150
  // m/s, square or at 30 degrees, or square with topspin or backspin; elasticity 0.5 on
  // 1, friction 0.25. The wall gives back half the speed along its normal, and friction, strong
  // enough to stop the ball's surface slipping on the wall, gives it a third and a half
  // (2/7 over 1 + 2/5) of that slip back across the wall: the ball leaves rolling along
  // it. Square and without spin it leaves straight back, without turning.
  struct Shot {
    float speed, angle;  // degrees from the wall's normal, along z
    float spin;          // its turning times its radius, over its speed, about z
  };
  std::vector<Shot> shots;
  for (float speed : {50.0f, 150.0f})
    for (const Shot& s : {Shot{0, 0, 0}, Shot{0, 30, 0}, Shot{0, 0, 0.5f}, Shot{0, 0, -0.5f}})
      shots.push_back({speed, s.angle, s.spin});
  auto lane = [](size_t i) { return btVector3(0, 0, float(i) * 100 - 400); };
  auto velocity = [](const Shot& s) {
    const float a = btRadians(s.angle);
    return btVector3(std::cos(a), 0, std::sin(a)) * s.speed;
  };
  auto spin = [](const Shot& s) { return btVector3(0, 0, s.spin * s.speed / kBall); };
  // It meets the face (x -0.5) half a second in, a third of a step after a step begins.
  auto start = [&](const Shot& s, size_t i) {
    return lane(i) + btVector3(-0.5f - kBall, 0, 0) - velocity(s) * (0.5f + 1.0f / 180);
  };
  // What the laws give: the point that touches the wall (kBall along x from the centre)
  // stops slipping on it.
  auto expected = [&](const Shot& s, btVector3& v, btVector3& w) {
    const btVector3 in = velocity(s), touch(kBall, 0, 0), w0 = spin(s);
    const btVector3 slip = btVector3(0, in.y(), in.z()) + w0.cross(touch);
    v = btVector3(-0.5f * in.x(), in.y(), in.z()) - slip / 3.5f;
    w = w0 - touch.cross(slip) / (1.4f * kBall * kBall);
  };
  struct Leaving {
    btVector3 v, w;
  };
  constexpr int kSteps = 45;
  std::vector<Leaving> ours(shots.size()), theirs(shots.size());
  {
    std::vector<Ref<TBody>> walls, balls;
    for (size_t i = 0; i < shots.size(); ++i) {
      Ref<TBody> wall = CreateBodyBox(1, 1, 1, nullptr);
      wall->collisiontype = 1;
      wall->SetPositionf(lane(i).x(), lane(i).y(), lane(i).z(), 1);
      wall->SetElasticity(1);
      Ref<TBody> ball = CreateBodySphere(kBall, nullptr);
      ball->collisiontype = 1;
      ball->SetMass(1);
      ball->SetElasticity(0.5f);
      Drifting(ball.get());
      const btVector3 at = start(shots[i], i), v = velocity(shots[i]), w = spin(shots[i]) * (180 / SIMD_PI);
      ball->SetPositionf(at.x(), at.y(), at.z(), 1);
      const float vf[3] = {v.x(), v.y(), v.z()}, wf[3] = {w.x(), w.y(), w.z()};
      ball->SetVelocity(vf, 1);
      ball->SetOmega(wf, 1);
      walls.push_back(wall);
      balls.push_back(ball);
    }
    Steps(kSteps);
    for (size_t i = 0; i < shots.size(); ++i) ours[i] = {VelocityOf(balls[i].get()), TurningOf(balls[i].get())};
  }
  {
    BulletWorld bullet;
    btCollisionShape* wallShape = bullet.Keep(std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f)));
    btCollisionShape* ballShape = bullet.Keep(std::make_unique<btSphereShape>(kBall));
    std::vector<btRigidBody*> balls;
    for (size_t i = 0; i < shots.size(); ++i) {
      bullet.Add(wallShape, 0, lane(i))->setRestitution(1);
      btRigidBody* ball = bullet.Add(ballShape, 1, start(shots[i], i));
      ball->setRestitution(0.5f);
      Drifting(ball);
      ball->setLinearVelocity(velocity(shots[i]));
      ball->setAngularVelocity(spin(shots[i]));
      SweptInBullet(ball, kBall);
      balls.push_back(ball);
    }
    for (int s = 0; s < kSteps; ++s) bullet.Step();
    for (size_t i = 0; i < shots.size(); ++i)
      theirs[i] = {balls[i]->getLinearVelocity(), balls[i]->getAngularVelocity()};
  }
  std::printf(
      "a ball off a wall: velocity (x, y, z) and turning times radius (y, z) over its speed: expected, ours | "
      "Bullet\n");
  auto row = [](const btVector3& v, const btVector3& w, float speed) {
    std::printf(" %6.3f %6.3f %6.3f %6.3f %6.3f", double(v.x() / speed), double(v.y() / speed), double(v.z() / speed),
                double(w.y() * kBall / speed), double(w.z() * kBall / speed));
  };
  for (size_t i = 0; i < shots.size(); ++i) {
    const Shot& s = shots[i];
    btVector3 v, w;
    expected(s, v, w);
    std::printf("  %3.0f m/s at %2.0f, spin %.1f:", double(s.speed), double(s.angle), double(s.spin));
    row(v, w, s.speed);
    std::printf(",");
    row(ours[i].v, ours[i].w, s.speed);
    std::printf(" |");
    row(theirs[i].v, theirs[i].w, s.speed);
    std::printf("\n");
    SCOPED_TRACE(testing::Message() << s.speed << " m/s at " << s.angle << " degrees, spin " << s.spin);
    EXPECT_LT((ours[i].v - v).length(), 0.01f * s.speed) << "left at the wrong velocity";
    EXPECT_LT((ours[i].w - w).length() * kBall, 0.01f * s.speed) << "left turning wrongly";
  }
}

// ---- A body stopped dead --------------------------------------------------------------

TEST_F(Impacts, ABodyStoppedDeadStaysWhereItStopped) {
  // Bodies flying without gravity square into a 2 cm wall, at an elasticity that gives no
  // bounce (0, or an approach too slow to bounce), stop on its face and stay there: the
  // overlap the impact leaves them in is not pushed out at a speed they keep.
  struct Dead {
    const char* name;
    bool ball;
    btVector3 half;  // half extents of a box; x the radius of a ball
    float mass, speed, elasticity;
    float wallMass;  // 0: static, 4 m square; else loose and drifting, 1 m square
  };
  const std::vector<Dead> rows = {
      {"ball r 0.1 at 40 m/s, e 0", true, {0.1f, 0.1f, 0.1f}, 1, 40, 0, 0},
      {"1 m crate face-first at 30 m/s, e 0", false, {0.5f, 0.5f, 0.5f}, 1, 30, 0, 0},
      {"4 mm plate face-first at 0.6 m/s, e 0.5", false, {0.002f, 0.15f, 0.15f}, 0.1f, 0.6f, 0.5f, 0},
      {"0.2 kg ball r 0.05 at 40 m/s, loose 5 kg wall", true, {0.05f, 0.05f, 0.05f}, 0.2f, 40, 0, 5},
  };
  constexpr float kWallHalf = 0.01f;
  constexpr int kSteps = 90;
  // The wall's face at x 0 in lane i; the body's front meets it a quarter of a second
  // in, a third of a step after a step begins.
  auto lane = [](size_t i) { return btVector3(0, 0, float(i) * 10); };
  auto start = [&](const Dead& d, size_t i) {
    return lane(i) - btVector3(d.half.x() + d.speed * (0.25f + 1.0f / 180), 0, 0);
  };
  auto wallSize = [](const Dead& d) { return d.wallMass > 0 ? 1.0f : 4.0f; };
  // Each step: the gap between the body's front and the wall's face, and the speed at
  // which the body comes at the wall.
  struct Moment {
    float gap, approach;
  };
  using Track = std::vector<Moment>;
  auto moment = [&](const Dead& d, const btVector3& body, const btVector3& bodyV, const btVector3& wall,
                    const btVector3& wallV) {
    return Moment{wall.x() - kWallHalf - body.x() - d.half.x(), bodyV.x() - wallV.x()};
  };
  std::vector<Track> ours(rows.size()), theirs(rows.size());
  {
    std::vector<Ref<TBody>> walls, bodies;
    for (size_t i = 0; i < rows.size(); ++i) {
      const Dead& d = rows[i];
      Ref<TBody> wall = Typed(CreateBodyBox(2 * kWallHalf, wallSize(d), wallSize(d), nullptr));
      const btVector3 w = lane(i) + btVector3(kWallHalf, 0, 0);
      wall->SetPositionf(w.x(), w.y(), w.z(), 1);
      wall->SetElasticity(1);
      if (d.wallMass > 0) {
        wall->SetMass(d.wallMass);
        Drifting(wall.get());
      }
      const btVector3 h = d.half * 2;
      Ref<TBody> body = Typed(d.ball ? CreateBodySphere(d.half.x(), nullptr)
                                     : CreateBodyBox(h.x(), h.y(), h.z(), nullptr));
      body->SetMass(d.mass);
      body->SetElasticity(d.elasticity);
      Drifting(body.get());
      const btVector3 at = start(d, i);
      body->SetPositionf(at.x(), at.y(), at.z(), 1);
      const float v[3] = {d.speed, 0, 0};
      body->SetVelocity(v, 1);
      walls.push_back(wall);
      bodies.push_back(body);
    }
    for (int s = 0; s < kSteps; ++s) {
      UpdateWorld(1);
      for (size_t i = 0; i < rows.size(); ++i)
        ours[i].push_back(moment(rows[i], PoseOf(bodies[i].get()).getOrigin(), VelocityOf(bodies[i].get()),
                                 PoseOf(walls[i].get()).getOrigin(), VelocityOf(walls[i].get())));
    }
  }
  {
    BulletWorld bullet;
    std::vector<btRigidBody*> walls, bodies;
    for (size_t i = 0; i < rows.size(); ++i) {
      const Dead& d = rows[i];
      const float half = wallSize(d) / 2;
      btRigidBody* wall = bullet.Add(bullet.Keep(std::make_unique<btBoxShape>(btVector3(kWallHalf, half, half))),
                                     d.wallMass, lane(i) + btVector3(kWallHalf, 0, 0));
      wall->setRestitution(1);
      if (d.wallMass > 0) Drifting(wall);
      btCollisionShape* shape = d.ball ? bullet.Keep(std::make_unique<btSphereShape>(d.half.x()))
                                       : bullet.Keep(std::make_unique<btBoxShape>(d.half));
      btRigidBody* body = bullet.Add(shape, d.mass, start(d, i));
      body->setRestitution(d.elasticity);
      Drifting(body);
      body->setLinearVelocity(btVector3(d.speed, 0, 0));
      SweptInBullet(body, std::min({d.half.x(), d.half.y(), d.half.z()}));
      walls.push_back(wall);
      bodies.push_back(body);
    }
    for (int s = 0; s < kSteps; ++s) {
      bullet.Step();
      for (size_t i = 0; i < rows.size(); ++i)
        theirs[i].push_back(moment(rows[i], bodies[i]->getWorldTransform().getOrigin(),
                                   bodies[i]->getLinearVelocity(), walls[i]->getWorldTransform().getOrigin(),
                                   walls[i]->getLinearVelocity()));
    }
  }
  // From the step after the one that stopped it (its approach below 1 % of its speed):
  // how far it moved against the wall, and its speed and gap at the end.
  struct Rest {
    bool stopped = false;
    float drift = 0, speed = 0, gap = 0;
  };
  auto judge = [](const Track& t, float speed) {
    Rest r;
    size_t stop = 0;
    while (stop < t.size() && t[stop].approach > 0.01f * speed) ++stop;
    if (stop + 2 >= t.size()) return r;
    r.stopped = true;
    for (size_t s = stop + 1; s < t.size(); ++s) r.drift = std::max(r.drift, std::fabs(t[s].gap - t[stop + 1].gap));
    r.speed = std::fabs(t.back().approach);
    r.gap = t.back().gap;
    return r;
  };
  std::printf("stopped dead: moved after, speed (mm/s) and gap (mm) at the end: ours | Bullet\n");
  for (size_t i = 0; i < rows.size(); ++i) {
    const Dead& d = rows[i];
    const Rest o = judge(ours[i], d.speed), b = judge(theirs[i], d.speed);
    std::printf("  %-48s %7.3f %7.3f %7.3f | %7.3f %7.3f %7.3f%s\n", d.name, double(o.drift * 1000),
                double(o.speed * 1000), double(o.gap * 1000), double(b.drift * 1000), double(b.speed * 1000),
                double(b.gap * 1000), b.stopped ? "" : " (never stopped)");
    SCOPED_TRACE(d.name);
    ASSERT_TRUE(o.stopped) << "never stopped";
    EXPECT_LT(o.drift, 0.0002f) << "moved after it stopped";
    EXPECT_LT(o.speed, 0.001f) << "still moves";
    EXPECT_LT(std::fabs(o.gap), 0.001f) << "not on the wall's face";
  }
}

// ---- Two balls glancing -----------------------------------------------------------------

TEST_F(Impacts, TwoBallsGlancingPartAtTheirElasticityInsideTheFrictionCone) {
  // Two balls (r 0.1 m) without gravity or drag meet with their line of centres at
  // `angle` degrees from the way the mover comes in, early, midway or late in a step or
  // at its end; the target rests, or crosses the mover's path. Friction 0.5 on each
  // (0.25 the pair's). Over the hit, the target takes along the line of centres as they
  // touch (1 + e) times the closing speed there, times the pair's reduced mass; across
  // it, against their slip, mu times that while they slip through the hit, else what
  // stops the slip (a push across at a ball's surface moves it by 1 / m and turns it by
  // r^2 / I = 2.5 / m: 3.5 / m in all).
  struct Glance {
    float speed, angle, elasticity;
    float moverMass, targetMass;
    float crossing;  // the target's speed across the mover's path (along -z)
    float share;     // of a step, where they touch
  };
  const std::vector<Glance> glances = {
      {30, 60, 0.5f, 1, 1, 0, 0.5f},  {30, 60, 0.5f, 1, 1, 0, 0},    {30, 60, 0, 1, 1, 0, 0},
      {10, 45, 1, 1, 1, 0, 0.3f},     {60, 60, 0.5f, 1, 1, 0, 0.7f}, {60, 15, 1, 1, 1, 0, 0.5f},
      {30, 45, 0, 1, 4, 0, 0.5f},     {30, 60, 1, 4, 1, 0, 0.25f},   {30, 30, 0.5f, 1, 1, 10, 0.5f},
      {10, 60, 0.5f, 2, 1, 20, 0.8f}, {10, 45, 1, 1, 1, 0, 0.9f},    {30, 60, 0, 1, 3, 0, 0.9f},
      {60, 75, 0.5f, 1, 1, 0, 0.7f},  {10, 75, 0, 1, 2, 0, 0.5f},
  };
  constexpr float kMu = 0.25f;
  constexpr float kStep = 1.0f / 60;
  constexpr int kSteps = 40;
  // They touch 0.5 s in, `share` of a step after one begins (at its end for 0); the
  // line of centres then runs from the mover to the target, at the origin of its lane.
  auto meeting = [&](const Glance& g) { return 0.5f + (g.share > 0 ? g.share - 1 : 0) * kStep; };
  auto normal = [](const Glance& g) {
    const float a = btRadians(g.angle);
    return btVector3(std::cos(a), 0, std::sin(a));
  };
  auto moverVelocity = [](const Glance& g) { return btVector3(g.speed, 0, 0); };
  auto targetVelocity = [](const Glance& g) { return btVector3(0, 0, -g.crossing); };
  auto lane = [](size_t i) { return btVector3(0, float(i) * 10, 0); };
  auto moverStart = [&](const Glance& g, size_t i) {
    return lane(i) - normal(g) * (2 * kBall) - moverVelocity(g) * meeting(g);
  };
  auto targetStart = [&](const Glance& g, size_t i) { return lane(i) - targetVelocity(g) * meeting(g); };
  // The impulse the target takes.
  auto expected = [&](const Glance& g) {
    const btVector3 n = normal(g), closing = moverVelocity(g) - targetVelocity(g);
    const float reduced = g.moverMass * g.targetMass / (g.moverMass + g.targetMass);
    const float along = (1 + g.elasticity) * reduced * closing.dot(n);
    const btVector3 slip = closing - n * closing.dot(n);
    const float stop = slip.length() * reduced / 3.5f;
    return n * along + slip.normalized() * std::min(kMu * along, stop);
  };
  std::vector<btVector3> ours(glances.size()), theirs(glances.size());
  {
    std::vector<Ref<TBody>> movers, targets;
    for (size_t i = 0; i < glances.size(); ++i) {
      const Glance& g = glances[i];
      Ref<TBody> mover = Typed(CreateBodySphere(kBall, nullptr));
      Ref<TBody> target = Typed(CreateBodySphere(kBall, nullptr));
      for (auto [b, mass, at, v] : {std::tuple{mover.get(), g.moverMass, moverStart(g, i), moverVelocity(g)},
                                    std::tuple{target.get(), g.targetMass, targetStart(g, i), targetVelocity(g)}}) {
        b->SetMass(mass);
        b->SetFriction(0.5f, 0.5f);
        Drifting(b);
        b->SetPositionf(at.x(), at.y(), at.z(), 1);
        const float vf[3] = {v.x(), v.y(), v.z()};
        b->SetVelocity(vf, 1);
      }
      mover->SetElasticity(g.elasticity);
      target->SetElasticity(1);
      movers.push_back(mover);
      targets.push_back(target);
    }
    Steps(kSteps);
    for (size_t i = 0; i < glances.size(); ++i)
      ours[i] = (VelocityOf(targets[i].get()) - targetVelocity(glances[i])) * glances[i].targetMass;
  }
  {
    BulletWorld bullet;
    btCollisionShape* ball = bullet.Keep(std::make_unique<btSphereShape>(kBall));
    std::vector<btRigidBody*> targets;
    for (size_t i = 0; i < glances.size(); ++i) {
      const Glance& g = glances[i];
      btRigidBody* mover = bullet.Add(ball, g.moverMass, moverStart(g, i));
      btRigidBody* target = bullet.Add(ball, g.targetMass, targetStart(g, i));
      for (auto [b, v] : {std::pair{mover, moverVelocity(g)}, std::pair{target, targetVelocity(g)}}) {
        Drifting(b);
        b->setFriction(0.5f);
        b->setLinearVelocity(v);
        SweptInBullet(b, kBall);
      }
      mover->setRestitution(g.elasticity);
      target->setRestitution(1);
      targets.push_back(target);
    }
    for (int s = 0; s < kSteps; ++s) bullet.Step();
    for (size_t i = 0; i < glances.size(); ++i)
      theirs[i] = (targets[i]->getLinearVelocity() - targetVelocity(glances[i])) * glances[i].targetMass;
  }
  std::printf(
      "two balls glancing: the target's impulse along the line of centres and across it (N s): "
      "expected, ours | Bullet\n");
  for (size_t i = 0; i < glances.size(); ++i) {
    const Glance& g = glances[i];
    const btVector3 n = normal(g), want = expected(g);
    auto split = [&](const btVector3& p) { return std::pair{p.dot(n), (p - n * p.dot(n)).length()}; };
    const auto [wantAlong, wantAcross] = split(want);
    const auto [along, across] = split(ours[i]);
    const auto [bulletAlong, bulletAcross] = split(theirs[i]);
    std::printf(
        "  %2.0f m/s at %2.0f deg, e %.1f, %.0f on %.0f kg, crossing %2.0f, at %.2f: %6.3f %6.3f, %6.3f %6.3f "
        "| %6.3f %6.3f\n",
        double(g.speed), double(g.angle), double(g.elasticity), double(g.moverMass), double(g.targetMass),
        double(g.crossing), double(g.share), double(wantAlong), double(wantAcross), double(along), double(across),
        double(bulletAlong), double(bulletAcross));
    SCOPED_TRACE(testing::Message() << g.speed << " m/s at " << g.angle << " degrees, e " << g.elasticity << ", "
                                    << g.moverMass << " on " << g.targetMass << " kg, crossing " << g.crossing
                                    << ", at " << g.share);
    EXPECT_LT((ours[i] - want).length(), 0.03f * want.length()) << "took the wrong impulse";
    EXPECT_LE(across, kMu * along * 1.02f) << "outside the friction cone";
  }
}

}  // namespace
}  // namespace gh::test
