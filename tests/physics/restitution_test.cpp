// Restitution: a contact's elasticity is the product of its two bodies' elasticities,
// and a bounce gives back no more speed than that of what came in. A ball of radius 0.5
// dropped from 5 m bounces for 20 s at elasticity 1 on 1 and never rises above its
// drop nor leaves its line; at products of 0.5 and 0.49 each rebound leaves at that
// share of the speed it came in with; a box thrown down onto a thin dead plate lying on a bouncy floor stays
// on the plate. Every case runs on our side and in raw Bullet (restitution likewise the
// product of the bodies'), whose figures are printed beside ours.
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "physics/body.h"
#include "physics/body_commands.h"
#include "scene/world_commands.h"
#include "tests/physics/bullet_reference.h"
#include "tests/physics/fast_bodies_fixture.h"

namespace gh::test {
namespace {

constexpr float kBall = 0.5f;  // radius
// How deep a fast ball may go into the floor for a step before contacts at the time of
// impact stop it: what regular contacts hold (raw Bullet's balls go 6-12 cm deep here).
constexpr float kHeld = 0.5f * kBall;
constexpr float kG = 9.81f;

// A ball of the given elasticity dropped onto a static floor of its own.
struct Drop {
  float ball, floor;  // elasticities
  float height;       // of the ball's bottom above the floor
};

// What became of a drop: the highest points of the ball's bottom above the floor, the
// drop first and one for each bounce after it, and the lowest it went.
struct Bounces {
  std::vector<float> apexes;
  // Each rebound's speed over the speed it came in with, of those that came in faster
  // than 1 m/s: the last downward speed before it and the first upward one after.
  std::vector<float> rebounds;
  float lowest = INFINITY;
  float sideways = 0;  // the fastest it moved across the floor
};

// Steps a side `steps` times; `read` gives its ball i's bottom above the floor and
// velocity.
template <typename Read>
std::vector<Bounces> Watch(const std::vector<Drop>& drops, int steps, const std::function<void()>& step, Read read) {
  std::vector<Bounces> out(drops.size());
  std::vector<float> last(drops.size(), 0), lastVy(drops.size(), 0);
  for (size_t i = 0; i < drops.size(); ++i) out[i].apexes.push_back(drops[i].height);
  for (int s = 0; s < steps; ++s) {
    step();
    for (size_t i = 0; i < drops.size(); ++i) {
      float bottom;
      btVector3 v;
      read(i, bottom, v);
      const float vy = v.y();
      out[i].sideways = std::max(out[i].sideways, btVector3(v.x(), 0, v.z()).length());
      // Going up, then not: an apex (rests and rocking below 1 mm are not counted).
      const float apex = std::max(last[i], bottom);
      if (lastVy[i] > 0 && vy <= 0 && apex > 0.001f) out[i].apexes.push_back(apex);
      if (lastVy[i] < -1 && vy > 0) out[i].rebounds.push_back(vy / -lastVy[i]);
      out[i].lowest = std::min(out[i].lowest, bottom);
      last[i] = bottom;
      lastVy[i] = vy;
    }
  }
  return out;
}

// Runs the drops on both sides, each above a floor of its own 20 m square.
void RunDrops(const std::vector<Drop>& drops, int steps, std::vector<Bounces>& ours, std::vector<Bounces>& theirs) {
  auto place = [](size_t i) { return btVector3(float(i) * 24, 0, 0); };
  {
    std::vector<Ref<TBody>> balls;
    std::vector<Ref<TBody>> floors;
    for (size_t i = 0; i < drops.size(); ++i) {
      const btVector3 at = place(i);
      Ref<TBody> floor = CreateBodyBox(20, 1, 20, nullptr);
      floor->collisiontype = 1;
      floor->SetPositionf(at.x(), -0.5f, at.z(), 1);
      floor->SetElasticity(drops[i].floor);
      Ref<TBody> ball = CreateBodySphere(kBall, nullptr);
      ball->collisiontype = 1;
      ball->SetMass(1);
      ball->SetElasticity(drops[i].ball);
      ball->SetPositionf(at.x(), drops[i].height + kBall, at.z(), 1);
      floors.push_back(floor);
      balls.push_back(ball);
    }
    ours = Watch(
        drops, steps, [] { UpdateWorld(1); },
        [&](size_t i, float& bottom, btVector3& v) {
          bottom = balls[i]->WorldPosition().y - kBall;
          v = VelocityOf(balls[i].get());
        });
  }
  BulletWorld bullet;
  btCollisionShape* floorShape = bullet.Keep(std::make_unique<btBoxShape>(btVector3(10, 0.5f, 10)));
  btCollisionShape* ballShape = bullet.Keep(std::make_unique<btSphereShape>(kBall));
  std::vector<btRigidBody*> balls;
  for (size_t i = 0; i < drops.size(); ++i) {
    bullet.Add(floorShape, 0, place(i) + btVector3(0, -0.5f, 0))->setRestitution(drops[i].floor);
    balls.push_back(bullet.Add(ballShape, 1, place(i) + btVector3(0, drops[i].height + kBall, 0)));
    balls.back()->setRestitution(drops[i].ball);
  }
  theirs = Watch(
      drops, steps, [&] { bullet.Step(); },
      [&](size_t i, float& bottom, btVector3& v) {
        bottom = balls[i]->getWorldTransform().getOrigin().y() - kBall;
        v = balls[i]->getLinearVelocity();
      });
}

std::string List(const std::vector<float>& v, size_t n = 14) {
  std::string s;
  char f[16];
  for (size_t i = 0; i < v.size() && i < n; ++i) {
    std::snprintf(f, sizeof f, "%s%.3f", i ? " " : "", double(v[i]));
    s += f;
  }
  return s + (v.size() > n ? " ..." : "");
}

using Restitution = FastBodiesTest;

TEST_F(Restitution, AnElasticBallNeverRisesAboveItsDrop) {
  // From three heights a third of a step's fall at the floor apart.
  const std::vector<Drop> drops = {{1, 1, 5}, {1, 1, 5.055f}, {1, 1, 5.11f}};
  std::vector<Bounces> ours, theirs;
  RunDrops(drops, 20 * 60, ours, theirs);
  std::printf("elasticity 1 on 1: the drop and the highest point of each bounce, and the lowest (m)\n");
  for (size_t i = 0; i < drops.size(); ++i) {
    const std::vector<float>& apexes = ours[i].apexes;
    std::printf("  ours   %s; lowest %.2f, sideways %.2f m/s\n  Bullet %s; lowest %.2f, sideways %.2f m/s\n",
                List(apexes).c_str(), double(ours[i].lowest), double(ours[i].sideways),
                List(theirs[i].apexes).c_str(), double(theirs[i].lowest), double(theirs[i].sideways));
    SCOPED_TRACE(testing::Message() << "from " << drops[i].height << " m");
    EXPECT_GT(ours[i].lowest, -kHeld)
        << "went deeper than regular contacts hold it: through the floor, or off its edge";
    EXPECT_LT(ours[i].sideways, 0.05f) << "a straight bounce sent it sideways";
    ASSERT_GE(apexes.size(), 2u) << "it bounces";
    for (size_t b = 1; b < apexes.size(); ++b)
      EXPECT_LE(apexes[b], drops[i].height * 1.01f) << "bounce " << b << " rose above the drop";
    // And it keeps bouncing (a bounce from 5 m takes 2 s): the first gives back most of
    // the speed.
    EXPECT_GE(apexes.size(), 8u);
    EXPECT_GT(apexes[1], 0.8f * drops[i].height);
  }
}

TEST_F(Restitution, EachReboundLeavesAtTheProductOfTheElasticities) {
  const std::vector<Drop> drops = {{0.5f, 1, 5}, {1, 0.5f, 5}, {0.7f, 0.7f, 5}, {0.5f, 1, 2.2f}, {0.7f, 0.7f, 3.1f}};
  std::vector<Bounces> ours, theirs;
  RunDrops(drops, 10 * 60, ours, theirs);
  std::printf("rebound speed / approach speed, each bounce from above 1 m/s\n");
  for (size_t i = 0; i < drops.size(); ++i) {
    const float product = drops[i].ball * drops[i].floor;
    SCOPED_TRACE(testing::Message() << "ball " << drops[i].ball << " on floor " << drops[i].floor << " from "
                                    << drops[i].height << " m");
    const std::vector<float>& mine = ours[i].rebounds;
    const std::vector<float>& bullet = theirs[i].rebounds;
    std::printf("  %.1f x %.1f from %.1f m: ours %s | Bullet %s\n", double(drops[i].ball), double(drops[i].floor),
                double(drops[i].height), List(mine).c_str(), List(bullet).c_str());
    EXPECT_GT(ours[i].lowest, -kHeld)
        << "went deeper than regular contacts hold it: through the floor, or off its edge";
    ASSERT_GE(mine.size(), 1u) << "it bounces";
    for (size_t b = 0; b < mine.size(); ++b) EXPECT_NEAR(mine[b], product, 0.1f * product) << "bounce " << b + 1;
  }
}

// ---- A landing on a dead plate over a bouncy floor ----------------------------------

constexpr float kBox = 0.5f;

TEST_F(Restitution, ABoxLandingOnAThinDeadPlateOverABouncyFloorStaysOnIt) {
  struct Throw {
    float thickness, speed, phase;
  };
  std::vector<Throw> throws;
  for (float thickness : {0.001f, 0.005f, 0.008f, 0.02f, 0.05f})
    for (float speed : {5.0f, 30.0f, 100.0f})
      for (float phase : {0.0f, 0.5f}) throws.push_back({thickness, speed, phase});
  // Three metres and two steps of flight above the plate, plus a share of a step.
  auto start = [](const Throw& t) { return t.thickness + kBox / 2 + 3 + t.speed / 60 * (2 + t.phase); };
  auto place = [](size_t i) { return btVector3(float(i % 6) * 8, 0, float(i / 6) * 8); };
  constexpr int kSteps = 4 * 60;
  // The highest the box's centre went after it first came within 1 cm of resting on the
  // plate (a sample nearer the plate than a step's fall), and where it was at the end.
  struct Landing {
    float after = -INFINITY, end = 0;
  };
  auto watch = [&](Landing& l, const Throw& t, float y) {
    if (std::isfinite(l.after) || y < t.thickness + kBox / 2 + 0.01f) l.after = std::max(l.after, y);
    l.end = y;
  };
  std::vector<Landing> ours(throws.size()), theirs(throws.size());
  {
    Ref<TBody> floor = CreateBodyBox(60, 1, 60, nullptr);
    floor->collisiontype = 1;
    floor->SetPositionf(20, -0.5f, 20, 1);
    floor->SetElasticity(0.9f);
    std::vector<Ref<TBody>> plates, boxes;
    for (size_t i = 0; i < throws.size(); ++i) {
      const btVector3 at = place(i);
      Ref<TBody> plate = CreateBodyBox(4, throws[i].thickness, 4, nullptr);
      plate->collisiontype = 1;
      plate->SetPositionf(at.x(), throws[i].thickness / 2, at.z(), 1);
      plate->SetElasticity(0);
      Ref<TBody> box = CreateBodyBox(kBox, kBox, kBox, nullptr);
      box->collisiontype = 1;
      box->SetMass(1);
      box->SetElasticity(1);
      box->SetPositionf(at.x(), start(throws[i]), at.z(), 1);
      const float v[3] = {0, -throws[i].speed, 0};
      box->SetVelocity(v, 1);
      plates.push_back(plate);
      boxes.push_back(box);
    }
    for (int s = 0; s < kSteps; ++s) {
      UpdateWorld(1);
      for (size_t i = 0; i < throws.size(); ++i) watch(ours[i], throws[i], boxes[i]->WorldPosition().y);
    }
  }
  {
    BulletWorld bullet;
    bullet.Add(bullet.Keep(std::make_unique<btBoxShape>(btVector3(30, 0.5f, 30))), 0, btVector3(20, -0.5f, 20))
        ->setRestitution(0.9f);
    btCollisionShape* boxShape = bullet.Keep(std::make_unique<btBoxShape>(btVector3(1, 1, 1) * kBox / 2));
    std::vector<btRigidBody*> boxes;
    for (size_t i = 0; i < throws.size(); ++i) {
      const btVector3 at = place(i);
      bullet
          .Add(bullet.Keep(std::make_unique<btBoxShape>(btVector3(2, throws[i].thickness / 2, 2))), 0,
               at + btVector3(0, throws[i].thickness / 2, 0))
          ->setRestitution(0);
      btRigidBody* box = bullet.Add(boxShape, 1, at + btVector3(0, start(throws[i]), 0));
      box->setRestitution(1);
      box->setLinearVelocity(btVector3(0, -throws[i].speed, 0));
      SweptInBullet(box, kBox / 2);
      boxes.push_back(box);
    }
    for (int s = 0; s < kSteps; ++s) {
      bullet.Step();
      for (size_t i = 0; i < throws.size(); ++i)
        watch(theirs[i], throws[i], boxes[i]->getWorldTransform().getOrigin().y());
    }
  }
  std::printf(
      "a 0.5 m box (elasticity 1) onto a dead plate on a floor of 0.9: centre above its rest after landing,\n"
      "and its rest above the plate's top (cm), ours | Bullet swept\n");
  std::printf("%-8s %-6s %-6s %16s %16s\n", "plate cm", "m/s", "phase", "rose", "rest");
  for (size_t i = 0; i < throws.size(); ++i) {
    const Throw& t = throws[i];
    const float rest = t.thickness + kBox / 2;
    std::printf("%-8g %-6g %-6g %7.1f |%7.1f %7.1f |%7.1f\n", double(t.thickness * 100), double(t.speed),
                double(t.phase), double((ours[i].after - ours[i].end) * 100),
                double((theirs[i].after - theirs[i].end) * 100), double((ours[i].end - rest) * 100),
                double((theirs[i].end - rest) * 100));
    SCOPED_TRACE(testing::Message() << "a plate of " << t.thickness * 100 << " cm, " << t.speed << " m/s, phase "
                                    << t.phase);
    EXPECT_LT(ours[i].after - ours[i].end, 0.05f) << "bounced after landing";
    EXPECT_NEAR(ours[i].end, rest, 0.02f) << "does not rest on the plate";
  }
}

// ---- Landings that may not bounce ---------------------------------------------------

TEST_F(Restitution, ALandingAtElasticityZeroDoesNotRise) {
  // Dropped, or thrown down fast enough to be swept, onto a floor of the default
  // elasticity: their product is 0.
  struct Dead {
    const char* name;
    bool ball;
    float size;  // radius of a ball, edge of a box
    float height, speed;
  };
  const std::vector<Dead> rows = {
      {"1 m box dropped 2 m", false, 1, 2, 0},
      {"1 m box thrown down at 40 m/s", false, 1, 2, 40},
      {"ball r 0.25 dropped 2 m", true, 0.25f, 2, 0},
      {"ball r 0.5 dropped 2 m", true, 0.5f, 2, 0},
      {"ball r 1 dropped 5 m", true, 1, 5, 0},
      {"ball r 0.25 thrown down at 40 m/s", true, 0.25f, 2, 40},
      {"ball r 0.05 thrown down at 40 m/s", true, 0.05f, 2, 40},
  };
  auto place = [](size_t i) { return btVector3(float(i) * 8, 0, 0); };
  // Its rest: the centre's height when it lies on the floor.
  auto rest = [](const Dead& d) { return d.ball ? d.size : d.size / 2; };
  // The highest its centre went after it first came within 1 cm of its rest, and where
  // it ended.
  struct Landing {
    float after = -INFINITY, end = 0;
  };
  auto watch = [&](Landing& l, const Dead& d, float y) {
    if (std::isfinite(l.after) || y < rest(d) + 0.01f) l.after = std::max(l.after, y);
    l.end = y;
  };
  constexpr int kSteps = 3 * 60;
  std::vector<Landing> ours(rows.size()), theirs(rows.size());
  {
    Ref<TBody> floor = CreateBodyBox(60, 1, 20, nullptr);
    floor->collisiontype = 1;
    floor->SetPositionf(24, -0.5f, 0, 1);
    std::vector<Ref<TBody>> bodies;
    for (size_t i = 0; i < rows.size(); ++i) {
      const Dead& d = rows[i];
      Ref<TBody> body = d.ball ? CreateBodySphere(d.size, nullptr) : CreateBodyBox(d.size, d.size, d.size, nullptr);
      body->collisiontype = 1;
      body->SetMass(1);
      body->SetElasticity(0);
      body->SetPositionf(place(i).x(), rest(d) + d.height, 0, 1);
      const float v[3] = {0, -d.speed, 0};
      body->SetVelocity(v, 1);
      bodies.push_back(body);
    }
    for (int s = 0; s < kSteps; ++s) {
      UpdateWorld(1);
      for (size_t i = 0; i < rows.size(); ++i) watch(ours[i], rows[i], bodies[i]->WorldPosition().y);
    }
  }
  {
    BulletWorld bullet;
    bullet.Add(bullet.Keep(std::make_unique<btBoxShape>(btVector3(30, 0.5f, 10))), 0, btVector3(24, -0.5f, 0));
    std::vector<btRigidBody*> bodies;
    for (size_t i = 0; i < rows.size(); ++i) {
      const Dead& d = rows[i];
      btCollisionShape* shape = d.ball ? bullet.Keep(std::make_unique<btSphereShape>(d.size))
                                       : bullet.Keep(std::make_unique<btBoxShape>(btVector3(1, 1, 1) * d.size / 2));
      btRigidBody* body = bullet.Add(shape, 1, place(i) + btVector3(0, rest(d) + d.height, 0));
      body->setRestitution(0);
      body->setLinearVelocity(btVector3(0, -d.speed, 0));
      SweptInBullet(body, d.ball ? d.size : d.size / 2);
      bodies.push_back(body);
    }
    for (int s = 0; s < kSteps; ++s) {
      bullet.Step();
      for (size_t i = 0; i < rows.size(); ++i)
        watch(theirs[i], rows[i], bodies[i]->getWorldTransform().getOrigin().y());
    }
  }
  std::printf(
      "elasticity 0: centre above its rest after landing, and its rest above the floor (mm), ours | Bullet\n");
  for (size_t i = 0; i < rows.size(); ++i) {
    const Dead& d = rows[i];
    std::printf("  %-36s %7.1f |%7.1f %7.1f |%7.1f\n", d.name, double((ours[i].after - ours[i].end) * 1000),
                double((theirs[i].after - theirs[i].end) * 1000), double((ours[i].end - rest(d)) * 1000),
                double((theirs[i].end - rest(d)) * 1000));
    SCOPED_TRACE(d.name);
    EXPECT_LT(ours[i].after - ours[i].end, 0.002f) << "rose after landing";
    EXPECT_NEAR(ours[i].end, rest(d), 0.01f) << "does not rest on the floor";
  }
}

// ---- A box landing on an edge or a corner --------------------------------------------

TEST_F(Restitution, ABoxLandingOnAnEdgeBouncesStraightUpOrSpinsAlikeEitherWayOffIt) {
  // A box of elasticity 1 onto a floor of 0.5, thrown down fast enough to be swept, an
  // edge or a corner straight under its centre: the floor pushes through the centre,
  // and the box leaves at half its speed without turning. Turned a little off that edge
  // one way or the other, it lands as its mirror image does: it spins as fast. Of its
  // points at the time of impact only those on the edge carry the push; the far corners
  // of the side it comes down on stay in the air.
  //
  // Off its balance, friction holds the edge where it lands (the push across the floor
  // that this takes is a tenth of the push up, well inside the friction cone): the edge
  // leaves straight up at half the speed it came in with, and the box turns as the
  // impulse that does this turns it (`Gripped`). Pushed up without friction the edge
  // would slide, and the box would spin 2.1-2.6 times as fast and rebound slower. Raw
  // Bullet's 1 m box turns within 11 % of that figure; its flat box, which its swept
  // sphere lets in deep before it stops it, turns 0.02-7 rad/s and unlike its mirror
  // image, so only the first is its twin here.
  struct Landing {
    const char* name;
    btVector3 size;
    float pitch, roll;  // degrees
    float off;          // degrees off the balance, each way; 0 for one landing on it
    float speed;
    bool twin;  // raw Bullet's figures are a reference
  };
  const btVector3 cube(1, 1, 1), flat(1, 0.5f, 1);
  const float corner = btDegrees(std::atan(1 / std::sqrt(2.0f)));
  // Boxes' edges are rounded by their margin: a box stands on an edge where the
  // rounding's lowest line lies straight under the centre.
  constexpr float kMargin = 0.04f;
  constexpr float kElasticity = 0.5f;
  const float flatEdge = btDegrees(std::atan2(flat.x() / 2 - kMargin, flat.y() / 2 - kMargin));
  const std::vector<Landing> landings = {
      {"1 m box on an edge", cube, 0, 45, 0, 60, true},
      {"1 m box on a corner", cube, corner, 45, 0, 20, true},
      {"flat box on an edge", flat, 0, flatEdge, 0, 20, true},
      {"flat box on an edge", flat, 0, flatEdge, 0, 60, true},
      {"1 m box 5 degrees off", cube, 0, 45, 5, 20, true},
      {"flat box 3 degrees off", flat, 0, flatEdge, 3, 20, false},
      {"flat box 8 degrees off", flat, 0, flatEdge, 8, 20, false},
      {"flat box 8 degrees off", flat, 0, flatEdge, 8, 60, false},
  };
  // A box of mass 1 coming down at `speed`, turned about z alone, that lands on its
  // lowest edge and leaves with that edge held by friction: its rebound and spin.
  struct Gripped {
    float rebound, spin;
  };
  auto gripped = [&](const btVector3& size, const btMatrix3x3& turn, float speed) {
    // The lowest of the roundings' centres, and the edge's lowest line under it.
    const btVector3 half = size / 2 - btVector3(kMargin, kMargin, kMargin);
    btVector3 r(0, INFINITY, 0);
    for (float sx : {-1.0f, 1.0f}) {
      for (float sy : {-1.0f, 1.0f}) {
        const btVector3 at = turn * btVector3(sx * half.x(), sy * half.y(), 0);
        if (at.y() < r.y()) r = at;
      }
    }
    r.setY(r.y() - kMargin);
    const float inertia = (size.x() * size.x() + size.y() * size.y()) / 12;
    // The impulse (px, py) at r leaves the edge with no speed across the floor and
    // kElasticity times `speed` up: two linear equations.
    const float a = 1 + r.y() * r.y() / inertia, b = -r.x() * r.y() / inertia, d = 1 + r.x() * r.x() / inertia;
    const float up = (1 + kElasticity) * speed;
    const float px = -b * up / (a * d - b * b), py = a * up / (a * d - b * b);
    return Gripped{(py - speed) / speed, std::abs(r.x() * py - r.y() * px) / inertia};
  };
  // Each landing once, or twice (off one way, then the other).
  struct Drop {
    size_t landing;
    float roll;
  };
  std::vector<Drop> drops;
  for (size_t i = 0; i < landings.size(); ++i) {
    const Landing& l = landings[i];
    drops.push_back({i, l.roll + l.off});
    if (l.off != 0) drops.push_back({i, l.roll - l.off});
  }
  // Its speed up after the first bounce over its speed down before it, and how fast it
  // turned then (rad/s).
  struct Bounce {
    float rebound = 0, spin = 0;
    float down = 0;
    bool done = false;
  };
  auto watch = [](Bounce& b, const btVector3& v, const btVector3& w) {
    if (b.done) return;
    if (v.y() < 0) {
      b.down = v.y();
    } else if (b.down < -1) {
      b.rebound = v.y() / -b.down;
      b.spin = w.length();
      b.done = true;
    }
  };
  auto place = [](size_t i) { return btVector3(float(i) * 6, 0, 0); };
  const float floorLength = float(drops.size()) * 6 + 10;
  constexpr int kSteps = 2 * 60;
  std::vector<Bounce> ours(drops.size()), theirs(drops.size());
  std::vector<btTransform> starts;
  {
    Ref<TBody> floor = CreateBodyBox(floorLength, 1, 10, nullptr);
    floor->collisiontype = 1;
    floor->SetPositionf(floorLength / 2 - 5, -0.5f, 0, 1);
    floor->SetElasticity(kElasticity);
    std::vector<Ref<TBody>> boxes;
    for (size_t i = 0; i < drops.size(); ++i) {
      const Landing& l = landings[drops[i].landing];
      Ref<TBody> box = CreateBodyBox(l.size.x(), l.size.y(), l.size.z(), nullptr);
      box->collisiontype = 1;
      box->SetMass(1);
      box->SetElasticity(1);
      box->SetRotationf(l.pitch, 0, drops[i].roll, 1);
      box->SetPositionf(place(i).x(), l.size.length() + l.speed / 60 * 2.3f, 0, 1);
      const float v[3] = {0, -l.speed, 0};
      box->SetVelocity(v, 1);
      starts.push_back(PoseOf(box.get()));
      boxes.push_back(box);
    }
    for (int s = 0; s < kSteps; ++s) {
      UpdateWorld(1);
      for (size_t i = 0; i < drops.size(); ++i) watch(ours[i], VelocityOf(boxes[i].get()), TurningOf(boxes[i].get()));
    }
  }
  {
    BulletWorld bullet;
    bullet
        .Add(bullet.Keep(std::make_unique<btBoxShape>(btVector3(floorLength / 2, 0.5f, 5))), 0,
             btVector3(floorLength / 2 - 5, -0.5f, 0))
        ->setRestitution(kElasticity);
    std::vector<btRigidBody*> boxes;
    for (size_t i = 0; i < drops.size(); ++i) {
      const Landing& l = landings[drops[i].landing];
      btRigidBody* box = bullet.Add(bullet.Keep(std::make_unique<btBoxShape>(l.size / 2)), 1, starts[i]);
      box->setRestitution(1);
      box->setLinearVelocity(btVector3(0, -l.speed, 0));
      SweptInBullet(box, l.size.y() / 2);
      boxes.push_back(box);
    }
    for (int s = 0; s < kSteps; ++s) {
      bullet.Step();
      for (size_t i = 0; i < drops.size(); ++i)
        watch(theirs[i], boxes[i]->getLinearVelocity(), boxes[i]->getAngularVelocity());
    }
  }
  std::printf(
      "a box onto an edge or a corner, restitution 0.5: rebound / approach, spin after (rad/s): ours | Bullet | "
      "held by friction\n");
  for (size_t i = 0; i < drops.size(); ++i) {
    const Landing& l = landings[drops[i].landing];
    const Gripped held = gripped(l.size, starts[i].getBasis(), l.speed);
    std::printf("  %-24s %+3.0f at %2.0f m/s %6.3f %6.2f | %6.3f %6.2f | %6.3f %6.2f\n", l.name,
                double(drops[i].roll - l.roll), double(l.speed), double(ours[i].rebound), double(ours[i].spin),
                double(theirs[i].rebound), double(theirs[i].spin), double(held.rebound), double(held.spin));
  }
  for (size_t i = 0; i < drops.size(); ++i) {
    const Landing& l = landings[drops[i].landing];
    SCOPED_TRACE(testing::Message() << l.name << " " << drops[i].roll - l.roll << " at " << l.speed << " m/s");
    ASSERT_TRUE(ours[i].done) << "never bounced";
    if (l.off == 0) {
      EXPECT_NEAR(ours[i].rebound, 0.5f, 0.02f);
      EXPECT_LT(ours[i].spin, 0.5f) << "the bounce spun it";
    } else if (drops[i].roll > l.roll) {
      // Its mirror image comes next.
      const Bounce& mirror = ours[i + 1];
      EXPECT_GT(ours[i].spin, 1) << "landing off its balance, it does not turn";
      // The solver takes a landing's contact points in order, and a small tilt's spin
      // depends on it: Bullet's own 3 degree pair differs ninefold; ours, unoptimised, 2.08
      // against 2.41 rad/s. Sliding instead of held by the edge is 2.1-2.6 times as fast.
      EXPECT_NEAR(ours[i].spin, mirror.spin, 0.2f * std::max(ours[i].spin, mirror.spin)) << "unlike its mirror image";
      EXPECT_NEAR(ours[i].rebound, mirror.rebound, 0.01f) << "unlike its mirror image";
    }
    if (l.off != 0) {
      // Ours turn within 25 % of the held edge's figure (within 5 % in an optimised
      // build), and within 15 % of Bullet's 1 m box (which is 11 % over it); sliding, they
      // turned 2.1-2.6 times as fast.
      const Gripped held = gripped(l.size, starts[i].getBasis(), l.speed);
      EXPECT_NEAR(ours[i].spin, held.spin, 0.25f * held.spin) << "the edge did not hold";
      EXPECT_NEAR(ours[i].rebound, held.rebound, 0.008f) << "the edge did not hold";
      if (l.twin) {
        EXPECT_NEAR(ours[i].spin, theirs[i].spin, 0.15f * theirs[i].spin) << "unlike Bullet's";
      }
    }
  }
}

// ---- A landing that a second body throws back --------------------------------------

TEST_F(Restitution, ABoxLandingAcrossADeadAndABouncyFloorLeavesAsTheBouncyOneThrowsIt) {
  // A 1 m box of elasticity 1 lands flat across the seam of two floors side by side, of
  // elasticity 0 (x < 0) and 1 (x > 0): the bouncy one throws it back, and the dead one,
  // which may only push, holds nothing back. With its centre over the bouncy floor it
  // leaves as fast as it came. Dropped from 2 m, and thrown down fast enough to be swept.
  struct Landing {
    float centre;  // x of the box's centre, from the seam
    float speed;
  };
  const std::vector<Landing> landings = {{0.45f, 6}, {0.25f, 6}, {0, 6}, {-0.25f, 6}, {0.25f, 20}, {0, 20}};
  auto place = [](size_t i) { return btVector3(0, 0, float(i) * 4); };
  // The fastest it went up in the second after it landed.
  auto start = [](const Landing& l) { return 0.5f + l.speed / 60 * 1.4f; };
  constexpr int kSteps = 60;
  std::vector<float> ours(landings.size(), -INFINITY), theirs(landings.size(), -INFINITY);
  const float floorWidth = float(landings.size()) * 4 + 4;
  {
    std::vector<Ref<TBody>> floors, boxes;
    for (float side : {-1.0f, 1.0f}) {
      Ref<TBody> floor = CreateBodyBox(10, 1, floorWidth, nullptr);
      floor->collisiontype = 1;
      floor->SetPositionf(side * 5, -0.5f, floorWidth / 2 - 2, 1);
      floor->SetElasticity(side > 0 ? 1 : 0);
      floors.push_back(floor);
    }
    for (size_t i = 0; i < landings.size(); ++i) {
      Ref<TBody> box = CreateBodyBox(1, 1, 1, nullptr);
      box->collisiontype = 1;
      box->SetMass(1);
      box->SetElasticity(1);
      box->SetPositionf(landings[i].centre, start(landings[i]), place(i).z(), 1);
      const float v[3] = {0, -landings[i].speed, 0};
      box->SetVelocity(v, 1);
      boxes.push_back(box);
    }
    for (int s = 0; s < kSteps; ++s) {
      UpdateWorld(1);
      for (size_t i = 0; i < landings.size(); ++i) ours[i] = std::max(ours[i], VelocityOf(boxes[i].get()).y());
    }
  }
  {
    BulletWorld bullet;
    for (float side : {-1.0f, 1.0f})
      bullet
          .Add(bullet.Keep(std::make_unique<btBoxShape>(btVector3(5, 0.5f, floorWidth / 2))), 0,
               btVector3(side * 5, -0.5f, floorWidth / 2 - 2))
          ->setRestitution(side > 0 ? 1 : 0);
    btCollisionShape* shape = bullet.Keep(std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f)));
    std::vector<btRigidBody*> boxes;
    for (size_t i = 0; i < landings.size(); ++i) {
      btRigidBody* box = bullet.Add(shape, 1, btVector3(landings[i].centre, start(landings[i]), place(i).z()));
      box->setRestitution(1);
      box->setLinearVelocity(btVector3(0, -landings[i].speed, 0));
      SweptInBullet(box, 0.5f);
      boxes.push_back(box);
    }
    for (int s = 0; s < kSteps; ++s) {
      bullet.Step();
      for (size_t i = 0; i < landings.size(); ++i) theirs[i] = std::max(theirs[i], boxes[i]->getLinearVelocity().y());
    }
  }
  std::printf("a box across a dead and a bouncy floor: its fastest speed up after landing (m/s): ours | Bullet\n");
  for (size_t i = 0; i < landings.size(); ++i) {
    const Landing& l = landings[i];
    std::printf("  centre %+5.2f m from the seam, at %2.0f m/s: %6.2f | %6.2f\n", double(l.centre), double(l.speed),
                double(ours[i]), double(theirs[i]));
    SCOPED_TRACE(testing::Message() << "centre " << l.centre << " m from the seam, at " << l.speed << " m/s");
    EXPECT_NEAR(ours[i], theirs[i], 0.05f * theirs[i]);
    // It came in at its speed and a step's fall or more.
    if (l.centre >= 0) {
      EXPECT_GT(ours[i], 0.97f * l.speed) << "the dead floor held it back";
    }
  }
}

// ---- A hit that runs down a row of touching balls ----------------------------------

TEST_F(Restitution, AHitRunsDownARowOfTouchingBallsToTheLast) {
  // Elastic billiard balls drifting without gravity: a cue ball half a millimetre short
  // of a row of 1 to 5 touching balls, at 2 m/s and (swept) at 6 m/s. The hit runs down
  // the row: the last ball leaves at the cue's speed, the cue and the rest of the row
  // stop, and no energy comes of it.
  constexpr float kR = 0.028575f, kMass = 0.17f;
  struct Row {
    int balls;
    float speed;
  };
  const std::vector<Row> rows = {{1, 2}, {2, 2}, {3, 2}, {5, 2}, {3, 6}, {5, 6}};
  auto place = [&](size_t row, int ball) {  // ball -1 is the cue
    return btVector3(float(row), 0, ball < 0 ? -2 * kR - 0.0005f : 2 * kR * float(ball));
  };
  constexpr int kSteps = 30;
  // For each row: the last ball's fastest speed and the fastest of the others at the
  // end, both over the cue's; the energy at the end over the cue's.
  struct Outcome {
    float last = 0, others = 0, energy = 0;
  };
  auto outcome = [&](const Row& r, const std::vector<btVector3>& v, float fastest) {
    Outcome o;
    o.last = fastest / r.speed;
    for (size_t i = 0; i + 1 < v.size(); ++i) o.others = std::max(o.others, v[i].length() / r.speed);
    for (const btVector3& u : v) o.energy += u.length2() / (r.speed * r.speed);
    return o;
  };
  std::vector<Outcome> ours, theirs;
  {
    std::vector<std::vector<Ref<TBody>>> balls(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
      for (int b = -1; b < rows[i].balls; ++b) {
        Ref<TBody> ball = CreateBodySphere(kR, nullptr);
        ball->collisiontype = 1;
        ball->SetMass(kMass);
        ball->SetElasticity(1);
        const btVector3 at = place(i, b);
        ball->SetPositionf(at.x(), at.y(), at.z(), 1);
        Drifting(ball.get());
        if (b < 0) {
          const float v[3] = {0, 0, rows[i].speed};
          ball->SetVelocity(v, 1);
        }
        balls[i].push_back(ball);  // the cue first, the last ball of the row last
      }
    std::vector<float> fastest(rows.size(), 0);
    for (int s = 0; s < kSteps; ++s) {
      UpdateWorld(1);
      for (size_t i = 0; i < rows.size(); ++i)
        fastest[i] = std::max(fastest[i], VelocityOf(balls[i].back().get()).z());
    }
    for (size_t i = 0; i < rows.size(); ++i) {
      std::vector<btVector3> v;
      for (const Ref<TBody>& ball : balls[i]) v.push_back(VelocityOf(ball.get()));
      ours.push_back(outcome(rows[i], v, fastest[i]));
    }
  }
  {
    BulletWorld bullet;
    btCollisionShape* shape = bullet.Keep(std::make_unique<btSphereShape>(kR));
    std::vector<std::vector<btRigidBody*>> balls(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
      for (int b = -1; b < rows[i].balls; ++b) {
        btRigidBody* ball = bullet.Add(shape, kMass, place(i, b));
        ball->setRestitution(1);
        Drifting(ball);
        if (b < 0) ball->setLinearVelocity(btVector3(0, 0, rows[i].speed));
        balls[i].push_back(ball);
      }
    std::vector<float> fastest(rows.size(), 0);
    for (int s = 0; s < kSteps; ++s) {
      bullet.Step();
      for (size_t i = 0; i < rows.size(); ++i)
        fastest[i] = std::max(fastest[i], balls[i].back()->getLinearVelocity().z());
    }
    for (size_t i = 0; i < rows.size(); ++i) {
      std::vector<btVector3> v;
      for (btRigidBody* ball : balls[i]) v.push_back(ball->getLinearVelocity());
      theirs.push_back(outcome(rows[i], v, fastest[i]));
    }
  }
  std::printf(
      "a cue into a row of touching balls, over the cue's: last ball's fastest, fastest other at the end, "
      "energy at the end: ours | Bullet\n");
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    std::printf("  %d at %.0f m/s: %5.3f %5.3f %5.3f | %5.3f %5.3f %5.3f\n", r.balls, double(r.speed),
                double(ours[i].last), double(ours[i].others), double(ours[i].energy), double(theirs[i].last),
                double(theirs[i].others), double(theirs[i].energy));
    SCOPED_TRACE(testing::Message() << r.balls << " balls at " << r.speed << " m/s");
    EXPECT_NEAR(ours[i].last, 1, 0.05f) << "the hit stayed behind";
    EXPECT_LT(ours[i].others, 0.1f) << "the cue or the row kept moving";
    EXPECT_LT(ours[i].energy, 1.001f) << "energy came of the hit";
  }
}

}  // namespace
}  // namespace gh::test
