// Rolling: a ball and a wheel (a cylinder on its side) rolling on a floor keep their
// speed, and a ball or a wheel spun up in place rolls off at the speed that angular
// momentum about the contact gives it (a third of the rim speed for a solid cylinder,
// two sevenths for a ball), its centre never rising off the floor. Every case runs on
// our side and in raw Bullet, whose figures are printed beside ours.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "physics/body.h"
#include "physics/body_commands.h"
#include "scene/world_commands.h"
#include "tests/physics/bullet_reference.h"
#include "tests/physics/fast_bodies_fixture.h"

namespace gh::test {
namespace {

constexpr int kSteps = 6 * 60;
constexpr float kWheelWidth = 0.2f;
// Each case's floor: 40 m wide and 240 m along z from z -10, its top at y 0, the cases
// 50 m apart.
constexpr float kFloorWidth = 40, kFloorLength = 240;
constexpr float kApart = 50;

enum class Kind { kBall, kWheel };

struct Roll {
  const char* name;
  Kind kind;
  float radius;
  float speed;  // m/s along +z, rolling without slipping
  float spin;   // rad/s about x that would roll it along +z, with no speed (a spin-up)
};

// The speed it rolls at once it no longer slips: angular momentum about the contact is
// kept, I w0 = (I + m r^2) w.
float RollingSpeed(const Roll& r) {
  if (r.spin == 0) return r.speed;
  const float share = r.kind == Kind::kBall ? 0.4f : 0.5f;  // I / (m r^2)
  return r.spin * r.radius * share / (share + 1);
}

// What a side's body did: its speed along the floor after 2 s and at the end, and how
// far its centre rose above its rest (the radius) at most.
struct Track {
  float at2 = 0, end = 0, hop = -INFINITY;
};

void Watch(Track& run, int step, const btVector3& centre, const btVector3& velocity, float radius) {
  const float along = btVector3(velocity.x(), 0, velocity.z()).length();
  if (step == 2 * 60 - 1) run.at2 = along;
  run.end = along;
  run.hop = std::max(run.hop, centre.y() - radius);
}

std::vector<Track> Ours(const std::vector<Roll>& rolls) {
  std::vector<Ref<TBody>> floors, bodies;
  for (size_t i = 0; i < rolls.size(); ++i) {
    const Roll& r = rolls[i];
    const float x = float(i) * kApart;
    Ref<TBody> floor = CreateBodyBox(kFloorWidth, 1, kFloorLength, nullptr);
    floor->collisiontype = 1;
    floor->SetPositionf(x, -0.5f, kFloorLength / 2 - 10, 1);
    Ref<TBody> body = r.kind == Kind::kBall ? CreateBodySphere(r.radius, nullptr)
                                            : CreateBodyCylinder(r.radius, kWheelWidth, nullptr);
    body->collisiontype = 1;
    body->SetMass(1);
    SetBodyDamping(body.get(), 0, 0);
    // A wheel's axis (the cylinder's y) along x.
    if (r.kind == Kind::kWheel) body->SetRotationf(0, 0, 90, 1);
    body->SetPositionf(x, r.radius, 0, 1);
    const float v[3] = {0, 0, r.speed},
                w[3] = {(r.spin != 0 ? r.spin : r.speed / r.radius) * 180 / float(M_PI), 0, 0};
    body->SetVelocity(v, 1);
    body->SetOmega(w, 1);
    floors.push_back(floor);
    bodies.push_back(body);
  }
  std::vector<Track> runs(rolls.size());
  for (int s = 0; s < kSteps; ++s) {
    UpdateWorld(1);
    for (size_t i = 0; i < rolls.size(); ++i)
      Watch(runs[i], s, Vector(bodies[i]->WorldPosition()), VelocityOf(bodies[i].get()), rolls[i].radius);
  }
  return runs;
}

std::vector<Track> Bullet(const std::vector<Roll>& rolls) {
  // Bullet's floor is a plane: its closest points of a wheel and a box this long come
  // out wrong now and then (as ours did), and throw the wheel up.
  BulletWorld bullet;
  bullet.Add(bullet.Keep(std::make_unique<btStaticPlaneShape>(btVector3(0, 1, 0), 0)), 0, btVector3(0, 0, 0));
  std::vector<btRigidBody*> bodies;
  for (size_t i = 0; i < rolls.size(); ++i) {
    const Roll& r = rolls[i];
    const float x = float(i) * kApart;
    btCollisionShape* shape = r.kind == Kind::kBall
                                  ? bullet.Keep(std::make_unique<btSphereShape>(r.radius))
                                  : bullet.Keep(std::make_unique<btCylinderShapeX>(btVector3(kWheelWidth / 2,
                                                                                             r.radius, r.radius)));
    btRigidBody* body = bullet.Add(shape, 1, btVector3(x, r.radius, 0));
    body->setDamping(0, 0);
    body->setLinearVelocity(btVector3(0, 0, r.speed));
    body->setAngularVelocity(btVector3(r.spin != 0 ? r.spin : r.speed / r.radius, 0, 0));
    bodies.push_back(body);
  }
  std::vector<Track> runs(rolls.size());
  for (int s = 0; s < kSteps; ++s) {
    bullet.Step();
    for (size_t i = 0; i < rolls.size(); ++i)
      Watch(runs[i], s, bodies[i]->getWorldTransform().getOrigin(), bodies[i]->getLinearVelocity(), rolls[i].radius);
  }
  return runs;
}

using Rolling = FastBodiesTest;

TEST_F(Rolling, BallsAndWheelsKeepRollingAndSpinUpsRollOffAtTheSpeedTheirSpinGives) {
  const std::vector<Roll> rolls = {
      {"ball r 0.1 at 10 m/s", Kind::kBall, 0.1f, 10, 0},
      {"ball r 0.03 at 5 m/s", Kind::kBall, 0.03f, 5, 0},
      {"wheel r 0.3 at 18 m/s", Kind::kWheel, 0.3f, 18, 0},
      {"wheel r 0.3 at 30 m/s", Kind::kWheel, 0.3f, 30, 0},
      {"wheel r 0.3 spun at 30 rad/s", Kind::kWheel, 0.3f, 0, 30},
      {"wheel r 0.3 spun at 60 rad/s", Kind::kWheel, 0.3f, 0, 60},
      {"wheel r 0.3 spun at 100 rad/s", Kind::kWheel, 0.3f, 0, 100},
      {"ball r 0.1 spun at 150 rad/s", Kind::kBall, 0.1f, 0, 150},
  };
  const std::vector<Track> ours = Ours(rolls), theirs = Bullet(rolls);
  std::printf("speed along the floor after 2 s and 6 s (m/s), highest rise of the centre (mm): ours | Bullet\n");
  for (size_t i = 0; i < rolls.size(); ++i) {
    const Roll& r = rolls[i];
    const float expected = RollingSpeed(r);
    std::printf("  %-30s expect %6.2f: %6.2f %6.2f %6.1f | %6.2f %6.2f %6.1f\n", r.name, double(expected),
                double(ours[i].at2), double(ours[i].end), double(ours[i].hop * 1000), double(theirs[i].at2),
                double(theirs[i].end), double(theirs[i].hop * 1000));
    SCOPED_TRACE(r.name);
    EXPECT_NEAR(ours[i].end, theirs[i].end, 0.02f * theirs[i].end) << "not as raw Bullet rolls";
    EXPECT_NEAR(ours[i].end, expected, 0.03f * expected);
    EXPECT_LT(ours[i].hop, 0.0015f) << "its centre hopped";
  }
}

}  // namespace
}  // namespace gh::test
