// A fast ball hitting the edge or corner of a box (or of a hull) meets it along the line
// from the edge or the corner to the ball's centre as they first touch: that normal
// turns as the two go deeper, so a ball let in deep before it meets, or grazing past
// within the overlap regular contacts hold, is pushed off along a turned one and leaves
// at the wrong speed and angle. Every case runs on our side and in raw Bullet with its
// own continuous collision, whose figures are printed beside ours.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "assets/surface_commands.h"
#include "physics/body.h"
#include "physics/body_commands.h"
#include "scene/world_commands.h"
#include "tests/physics/bullet_reference.h"
#include "tests/physics/fast_bodies_fixture.h"

namespace gh::test {
namespace {

using BallEdgeImpacts = FastBodiesTest;

constexpr float kStep = 1.0f / 60;
constexpr float kBallMass = 1;
constexpr float kBoxMass = 10;  // a box at rest; 0: fixed
// A 1 m box rounds its edges and corners by its margin: they are the core box's grown
// by it, and the normal runs from the core's edge or corner to the ball's centre.
constexpr float kBoxHalf = 0.5f, kMargin = 0.04f, kCore = kBoxHalf - kMargin;

struct Shot {
  float radius, speed;
  bool resting;  // a loose box at rest, else a fixed one
  bool corner;   // the core's corner (-, +, +), else its edge at x -, y + along z
  float angle;   // degrees between the first-touch normal and the way back along the path
  float elasticity, friction;
  float share;        // of a step, where they first touch (at its end for 0)
  bool hull = false;  // the box made as a hull of its corners
};

// The normal at first touch, from the box toward the ball; the ball comes along +x.
btVector3 Normal(const Shot& s) {
  const float a = btRadians(s.angle), c = std::cos(a), t = std::sin(a);
  return s.corner ? btVector3(-c, t * SIMDSQRT12, t * SIMDSQRT12) : btVector3(-c, t, 0);
}
btVector3 Feature(const Shot& s) { return btVector3(-kCore, kCore, s.corner ? kCore : 0); }
btVector3 Lane(size_t i) { return btVector3(0, float(i) * 50, 0); }
btVector3 BallVelocity(const Shot& s) { return btVector3(s.speed, 0, 0); }
// They touch 0.5 s in, `share` of a step after a step begins.
float Meeting(const Shot& s) { return 0.5f + (s.share > 0 ? s.share - 1 : 0) * kStep; }
btVector3 BallStart(const Shot& s, size_t i) {
  return Lane(i) + Feature(s) + Normal(s) * (s.radius + kMargin) - BallVelocity(s) * Meeting(s);
}

// The ball's and the box's velocities over the steps.
struct Moment {
  btVector3 ball, box, boxTurning;
};
// What the hit did: the ball's impulse, and the speed at which the ball parts from the
// box's point it touched, along the normal, both from the second step after the one in
// which its velocity first changed.
struct Hit {
  bool met = false;
  btVector3 impulse = btVector3(0, 0, 0);
  float parting = 0;
};

Hit Judge(const Shot& s, const std::vector<Moment>& track) {
  Hit h;
  size_t first = 0;
  while (first < track.size() && (track[first].ball - BallVelocity(s)).length() <= 0.001f * s.speed) ++first;
  if (first == 0 || first + 2 >= track.size()) return h;
  const Moment& m = track[first + 2];
  h.met = true;
  h.impulse = (m.ball - BallVelocity(s)) * kBallMass;
  // The box's point that the ball touched, from its centre as they touch (a box at rest
  // until then).
  const btVector3 touched = Feature(s) + Normal(s) * kMargin;
  h.parting = (m.ball - (m.box + m.boxTurning.cross(touched))).dot(Normal(s));
  return h;
}

std::vector<Hit> Ours(const std::vector<Shot>& shots, int steps) {
  std::vector<Ref<TBody>> balls, boxes;
  for (size_t i = 0; i < shots.size(); ++i) {
    const Shot& s = shots[i];
    Ref<TBody> box = s.hull ? CreateBodyHull(BoxHull(2 * kBoxHalf, 2 * kBoxHalf, 2 * kBoxHalf).get(), nullptr)
                            : CreateBodyBox(2 * kBoxHalf, 2 * kBoxHalf, 2 * kBoxHalf, nullptr);
    box->SetPositionf(Lane(i).x(), Lane(i).y(), Lane(i).z(), 1);
    box->SetElasticity(1);
    box->SetFriction(1, 1);
    if (s.resting) {
      box->SetMass(kBoxMass);
      Drifting(box.get());
    }
    Ref<TBody> ball = CreateBodySphere(s.radius, nullptr);
    box->collisiontype = ball->collisiontype = 1;
    ball->SetMass(kBallMass);
    ball->SetElasticity(s.elasticity);
    ball->SetFriction(s.friction, s.friction);
    Drifting(ball.get());
    const btVector3 at = BallStart(s, i);
    ball->SetPositionf(at.x(), at.y(), at.z(), 1);
    const float v[3] = {s.speed, 0, 0};
    ball->SetVelocity(v, 1);
    balls.push_back(ball);
    boxes.push_back(box);
  }
  std::vector<std::vector<Moment>> tracks(shots.size());
  for (int step = 0; step < steps; ++step) {
    UpdateWorld(1);
    for (size_t i = 0; i < shots.size(); ++i)
      tracks[i].push_back({VelocityOf(balls[i].get()), VelocityOf(boxes[i].get()), TurningOf(boxes[i].get())});
  }
  std::vector<Hit> hits;
  for (size_t i = 0; i < shots.size(); ++i) hits.push_back(Judge(shots[i], tracks[i]));
  return hits;
}

std::vector<Hit> Bullets(const std::vector<Shot>& shots, int steps) {
  BulletWorld bullet;
  // Bullet's own box meets a ball square-edged: a hull of the core's corners, rounded
  // by the same margin, is the box (and the hull) ours is.
  auto hull = std::make_unique<btConvexHullShape>();
  for (int c = 0; c < 8; ++c)
    hull->addPoint(btVector3(c & 1 ? kCore : -kCore, c & 2 ? kCore : -kCore, c & 4 ? kCore : -kCore), false);
  hull->recalcLocalAabb();
  hull->setMargin(kMargin);
  btCollisionShape* boxShape = bullet.Keep(std::move(hull));
  std::vector<btRigidBody*> balls, boxes;
  for (size_t i = 0; i < shots.size(); ++i) {
    const Shot& s = shots[i];
    btRigidBody* box = bullet.Add(boxShape, s.resting ? kBoxMass : 0, Lane(i));
    box->setRestitution(1);
    box->setFriction(1);
    if (s.resting) Drifting(box);
    btRigidBody* ball = bullet.Add(bullet.Keep(std::make_unique<btSphereShape>(s.radius)), kBallMass,
                                   BallStart(s, i));
    ball->setRestitution(s.elasticity);
    ball->setFriction(s.friction);
    Drifting(ball);
    ball->setLinearVelocity(BallVelocity(s));
    SweptInBullet(ball, s.radius);
    balls.push_back(ball);
    boxes.push_back(box);
  }
  std::vector<std::vector<Moment>> tracks(shots.size());
  for (int step = 0; step < steps; ++step) {
    bullet.Step();
    for (size_t i = 0; i < shots.size(); ++i)
      tracks[i].push_back({balls[i]->getLinearVelocity(), boxes[i]->getLinearVelocity(),
                           boxes[i]->getAngularVelocity()});
  }
  std::vector<Hit> hits;
  for (size_t i = 0; i < shots.size(); ++i) hits.push_back(Judge(shots[i], tracks[i]));
  return hits;
}

TEST_F(BallEdgeImpacts, AFastBallOffABoxsEdgeOrCornerPartsAlongTheLineItFirstTouched) {
  // The textbook impulse at first touch: the ball parts from the point it touched at
  // e times the speed it closed in at, along the normal from the edge or corner to its
  // centre, and takes across that normal no more than mu times what it takes along it
  // (nothing without friction).
  const std::vector<Shot> shots = {
      // radius, speed, resting, corner, angle, e, mu, share (, hull)
      {0.1f, 30, false, false, 45, 0.5f, 0, 0.5f},
      {0.1f, 10, false, false, 45, 0.5f, 0, 0.9f},
      {0.05f, 10, false, false, 60, 1, 0, 0.8f},
      {0.25f, 60, false, false, 30, 0, 0.5f, 0.2f},
      {0.1f, 60, false, false, 70, 0.5f, 0.5f, 0},
      {0.1f, 10, false, false, 20, 0, 0, 0.5f},
      {0.25f, 10, false, false, 45, 1, 0, 0.95f},
      {0.05f, 60, false, true, 45, 0.5f, 0.5f, 0.5f},
      {0.1f, 10, false, true, 70, 1, 0, 0.9f},
      {0.25f, 10, false, true, 20, 0.5f, 0.5f, 0.95f},
      {0.1f, 30, false, true, 60, 0, 0, 0},
      {0.1f, 30, true, false, 45, 1, 0, 0.9f},
      {0.05f, 10, true, false, 30, 0, 0.5f, 0},
      {0.05f, 30, true, false, 70, 1, 0.5f, 0.95f},
      {0.1f, 30, true, true, 60, 0.5f, 0.5f, 0.7f},
      {0.25f, 60, true, true, 45, 0.5f, 0, 0.98f},
      {0.1f, 10, true, true, 30, 1, 0, 0.5f},
      {0.1f, 10, false, false, 45, 0.5f, 0, 0.9f, true},
      {0.05f, 30, true, true, 60, 1, 0.5f, 0.8f, true},
  };
  constexpr int kSteps = 40;
  const std::vector<Hit> ours = Ours(shots, kSteps), theirs = Bullets(shots, kSteps);
  std::printf(
      "a ball off a box's edge or corner: parting speed along the first-touch normal over the closing speed, and "
      "the impulse across it over that along it: expected, ours | Bullet\n");
  for (size_t i = 0; i < shots.size(); ++i) {
    const Shot& s = shots[i];
    const btVector3 n = Normal(s);
    const float closing = -BallVelocity(s).dot(n);
    auto across = [&](const Hit& h) {
      const float along = h.impulse.dot(n);
      return along > 0 ? (h.impulse - n * along).length() / along : INFINITY;
    };
    std::printf("  r %.2f, %2.0f m/s, %s %s %s at %2.0f deg, e %.1f, mu %.1f, at %.2f: %5.2f <=%4.2f, %5.2f %5.2f | ",
                double(s.radius), double(s.speed), s.resting ? "resting" : "fixed", s.hull ? "hull" : "box",
                s.corner ? "corner" : "edge", double(s.angle), double(s.elasticity), double(s.friction),
                double(s.share), double(s.elasticity), double(s.friction), double(ours[i].parting / closing),
                double(across(ours[i])));
    if (theirs[i].met)
      std::printf("%5.2f %5.2f\n", double(theirs[i].parting / closing), double(across(theirs[i])));
    else
      std::printf("never met\n");
    SCOPED_TRACE(testing::Message() << "r " << s.radius << ", " << s.speed << " m/s, "
                                    << (s.resting ? "resting " : "fixed ") << (s.hull ? "hull " : "box ")
                                    << (s.corner ? "corner" : "edge") << " at " << s.angle << " degrees, e "
                                    << s.elasticity << ", mu " << s.friction << ", at " << s.share);
    const Hit& h = ours[i];
    ASSERT_TRUE(h.met) << "never met";
    EXPECT_NEAR(h.parting, s.elasticity * closing, 0.03f * closing) << "parted at the wrong speed";
    EXPECT_LE(across(h), s.friction * 1.02f + 0.02f) << "pushed off along a turned normal";
  }
}

// Static tiles of 2 x 0.1 x 1 m laid edge to edge along +z from 0, about x, their tops
// at y 0: a box this thin rounds its edges by a margin of 1 cm.
constexpr int kTiles = 40;
constexpr float kTileMargin = 0.01f;

TEST_F(BallEdgeImpacts, ABallRollingFastOverTheSeamsOfTilesOrOfAMeshMeetsNoEdge) {
  // A ball rolling on a floor lies a little inside it, and comes that deep at the edge
  // of the next tile across each seam, with the normal turned a little back from the
  // face's: met there, it would be knocked up or back at every seam. Balls of 1, 5 and
  // 11 cm roll at 5 and 20 m/s along +z over static box tiles, or one mesh of 1 m
  // squares, for 1.5 s with gravity. Raw Bullet rolls the same balls over the same box
  // tiles (its fix for the inner edges of a mesh does not apply to boxes); its figures
  // are printed beside ours.
  auto lay = [&](bool mesh, float x) {
    if (!mesh) {
      for (int z = 0; z < kTiles; ++z) {
        Ref<TBody> tile = CreateBodyBox(2, 0.1f, 1, nullptr);
        tile->collisiontype = 1;
        tile->SetPositionf(x, -0.05f, float(z) + 0.5f, 1);
      }
      return;
    }
    std::vector<float> corners;
    std::vector<int> triangles;
    for (int z = 0; z <= kTiles; ++z)
      for (float side : {-1.0f, 1.0f}) corners.insert(corners.end(), {x + side, 0, float(z)});
    for (int z = 0; z < kTiles; ++z) {
      const int a = 2 * z, b = a + 1, c = a + 2, d = a + 3;
      triangles.insert(triangles.end(), {a, c, b, b, c, d});
    }
    Ref<TBody> floor = CreateBodyTree(MakeSurface(corners, triangles).get(), nullptr);
    ASSERT_TRUE(floor);
    floor->collisiontype = 1;
  };
  struct Ball {
    bool mesh;
    float radius, speed;
    Ref<TBody> body;
    btRigidBody* bullets = nullptr;  // on box tiles only
    float rise = 0, bulletsRise = 0;
  };
  std::vector<Ball> balls;
  for (bool mesh : {false, true})
    for (float radius : {0.01f, 0.05f, 0.11f})
      for (float speed : {5.0f, 20.0f}) balls.push_back({mesh, radius, speed, nullptr});
  BulletWorld bullet;
  btBoxShape* tile = static_cast<btBoxShape*>(bullet.Keep(std::make_unique<btBoxShape>(btVector3(1, 0.05f, 0.5f))));
  tile->setMargin(kTileMargin);
  for (size_t i = 0; i < balls.size(); ++i) {
    Ball& b = balls[i];
    const float x = float(i) * 5;
    lay(b.mesh, x);
    b.body = CreateBodySphere(b.radius, nullptr);
    b.body->collisiontype = 1;
    b.body->SetMass(1);
    SetBodyDamping(b.body.get(), 0, 0);
    b.body->SetPositionf(x, b.radius, 0.5f, 1);
    if (b.mesh) continue;
    for (int z = 0; z < kTiles; ++z) bullet.Add(tile, 0, btVector3(x, -0.05f, float(z) + 0.5f));
    b.bullets = bullet.Add(bullet.Keep(std::make_unique<btSphereShape>(b.radius)), 1, btVector3(x, b.radius, 0.5f));
    b.bullets->setDamping(0, 0);
  }
  Steps(2);
  for (int s = 0; s < 2; ++s) bullet.Step();
  for (Ball& b : balls) {
    const float v[3] = {0, 0, b.speed}, w[3] = {btDegrees(b.speed / b.radius), 0, 0};
    b.body->SetVelocity(v, 1);
    b.body->SetOmega(w, 1);
    if (!b.bullets) continue;
    b.bullets->setLinearVelocity(btVector3(0, 0, b.speed));
    b.bullets->setAngularVelocity(btVector3(b.speed / b.radius, 0, 0));
  }
  for (int s = 0; s < 90; ++s) {
    UpdateWorld(1);
    bullet.Step();
    for (Ball& b : balls) {
      b.rise = std::max(b.rise, PoseOf(b.body.get()).getOrigin().y() - b.radius);
      if (b.bullets)
        b.bulletsRise = std::max(b.bulletsRise, b.bullets->getWorldTransform().getOrigin().y() - b.radius);
    }
  }
  std::printf(
      "a ball rolling over seams: its speed at 1.5 s over the start's, the most its centre rose (mm): ours | "
      "Bullet's\n");
  for (const Ball& b : balls) {
    const float kept = VelocityOf(b.body.get()).length() / b.speed;
    std::printf("  %-9s r %.2f at %2.0f m/s: %6.3f %6.2f", b.mesh ? "mesh" : "box tiles", double(b.radius),
                double(b.speed), double(kept), double(b.rise * 1000));
    if (b.bullets)
      std::printf(" | %6.3f %6.2f", double(b.bullets->getLinearVelocity().length() / b.speed),
                  double(b.bulletsRise * 1000));
    std::printf("\n");
    SCOPED_TRACE(testing::Message() << (b.mesh ? "mesh" : "box tiles") << ", r " << b.radius << " at " << b.speed
                                    << " m/s");
    EXPECT_NEAR(kept, 1, 0.02f) << "lost or gained speed at the seams";
    EXPECT_LT(b.rise, 0.002f) << "knocked up at a seam";
  }
}

TEST_F(BallEdgeImpacts, ABallRollingOntoALoneTileFromOneLaidOrMovedBesideItMeetsNoEdge) {
  // A lone tile has no seams, and its contacts are not looked at for them; a tile laid
  // beside it, or moved there from afar, makes a seam at once. The lone tile first
  // carries a ball for two steps, which find it alone; then a ball rolls from the new
  // tile onto it, and meets its edge unless the seam is smoothed. The tiles lie away
  // from the origin, where each body is made before it is placed.
  const float x = 30, seam = 30, r = 0.05f, speed = 5;
  for (const bool moved : {false, true}) {
    SCOPED_TRACE(moved ? "a tile moved beside it" : "a tile laid beside it");
    Ref<TBody> lone = CreateBodyBox(2, 0.1f, 4, nullptr);
    lone->collisiontype = 1;
    lone->SetPositionf(x, -0.05f, seam + 2, 1);
    Ref<TBody> beside;
    if (moved) {
      beside = CreateBodyBox(2, 0.1f, 4, nullptr);
      beside->SetPositionf(x, -0.05f, seam - 2 + 50, 1);
    }
    Ref<TBody> resting = CreateBodySphere(r, nullptr);
    resting->collisiontype = 1;
    resting->SetMass(1);
    resting->SetPositionf(x, r, seam + 3, 1);
    Steps(2);
    resting->Free();
    if (!moved) beside = CreateBodyBox(2, 0.1f, 4, nullptr);
    beside->collisiontype = 1;
    beside->SetPositionf(x, -0.05f, seam - 2, 1);
    Ref<TBody> ball = CreateBodySphere(r, nullptr);
    ball->collisiontype = 1;
    ball->SetMass(1);
    SetBodyDamping(ball.get(), 0, 0);
    ball->SetPositionf(x, r, seam - 1, 1);
    Steps(2);
    const float v[3] = {0, 0, speed}, w[3] = {btDegrees(speed / r), 0, 0};
    ball->SetVelocity(v, 1);
    ball->SetOmega(w, 1);
    float rise = 0;
    for (int s = 0; s < 30; ++s) {
      UpdateWorld(1);
      rise = std::max(rise, PoseOf(ball.get()).getOrigin().y() - r);
    }
    EXPECT_GT(PoseOf(ball.get()).getOrigin().z(), seam + 1) << "rolled onto the lone tile";
    EXPECT_NEAR(VelocityOf(ball.get()).length() / speed, 1, 0.02f) << "lost or gained speed at the seam";
    EXPECT_LT(rise, 0.002f) << "knocked up at the seam";
    for (TBody* b : {lone.get(), beside.get(), ball.get()}) b->Free();
  }
}

}  // namespace
}  // namespace gh::test
