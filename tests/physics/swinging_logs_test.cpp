// Logs (cylinders 10 cm across, 30 cm long) coming down on a 2 cm plate with one end,
// turning fast so that the other end swings down after it: neither end goes into the
// plate more than the overlap two bodies may have. Raw Bullet's figures beside.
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

constexpr float kRadius = 0.05f, kLength = 0.3f;
constexpr float kApart = 1;  // between the rows, along z
constexpr int kSteps = 30;

struct Row {
  float tilt;  // degrees its length starts turned up from level
  float fall;  // m/s down
  float spin;  // rad/s about z that brings the higher end down
};

std::vector<Row> Rows() {
  std::vector<Row> rows;
  for (float tilt : {3.0f, 6.0f})
    for (float fall : {1.0f, 3.0f})
      for (float spin : {8.0f, 14.0f}) rows.push_back({tilt, fall, spin});
  return rows;
}

// The lowest point of a log's rims: 32 points on each.
float RimBottom(const btTransform& pose, const btVector3& length) {
  btVector3 u, v;
  btPlaneSpace1(length, u, v);
  float lowest = INFINITY;
  for (int i = 0; i < 32; ++i) {
    const float a = 2 * SIMD_PI * float(i) / 32;
    for (float end : {-kLength / 2, kLength / 2})
      lowest = std::min(lowest,
                        float((pose.getOrigin() + length * end + (u * std::cos(a) + v * std::sin(a)) * kRadius).y()));
  }
  return lowest;
}

// Where a log's centre starts: its lower end's rim 2 mm above the plate.
float StartHeight(const Row& r) {
  const float t = r.tilt * SIMD_PI / 180;
  return 0.002f + kLength / 2 * std::sin(t) + kRadius * std::cos(t);
}

using SwingingLogs = FastBodiesTest;

TEST_F(SwingingLogs, NeitherEndOfALogComingDownTurningGoesIntoAThinPlate) {
  const std::vector<Row> rows = Rows();
  std::vector<Ref<TBody>> logs;
  Ref<TBody> plate = Typed(CreateBodyBox(4, 0.02f, 40, nullptr));
  plate->SetPositionf(0, -0.01f, 0, 1);
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    // The engine's cylinder lies along its y: rolled to lie along x, and on by the tilt.
    Ref<TBody> log = Typed(CreateBodyCylinder(kRadius, kLength, nullptr));
    log->SetMass(2);
    log->SetRotationf(0, 0, 90 + r.tilt, 1);
    log->SetPositionf(0, StartHeight(r), float(i) * kApart, 1);
    // The spin about z that brings the higher end down.
    const btVector3 length = PoseOf(log.get()).getBasis() * btVector3(0, 1, 0);
    const btVector3 higher = length.y() > 0 ? length : -length;
    const float turn = higher.x() > 0 ? -r.spin : r.spin;
    const float v[3] = {0, -r.fall, 0}, w[3] = {0, 0, turn * 180 / float(M_PI)};
    log->SetVelocity(v, 1);
    log->SetOmega(w, 1);
    logs.push_back(log);
  }
  std::vector<float> ours(rows.size(), 0), theirs(rows.size(), 0);
  for (int s = 0; s < kSteps; ++s) {
    UpdateWorld(1);
    for (size_t i = 0; i < rows.size(); ++i) {
      const btTransform pose = PoseOf(logs[i].get());
      ours[i] = std::max(ours[i], -RimBottom(pose, pose.getBasis() * btVector3(0, 1, 0)));
    }
  }

  BulletWorld bullet;
  bullet.Add(bullet.Keep(std::make_unique<btBoxShape>(btVector3(2, 0.01f, 20))), 0, btVector3(0, -0.01f, 0));
  std::vector<btRigidBody*> bodies;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    btTransform at(btQuaternion(btVector3(0, 0, 1), r.tilt * SIMD_PI / 180),
                   btVector3(0, StartHeight(r), float(i) * kApart));
    btRigidBody* log =
        bullet.Add(bullet.Keep(std::make_unique<btCylinderShapeX>(btVector3(kLength / 2, kRadius, kRadius))), 2, at);
    log->setLinearVelocity(btVector3(0, -r.fall, 0));
    log->setAngularVelocity(btVector3(0, 0, -r.spin));
    bodies.push_back(log);
  }
  for (int s = 0; s < kSteps; ++s) {
    bullet.Step();
    for (size_t i = 0; i < rows.size(); ++i) {
      const btTransform& pose = bodies[i]->getWorldTransform();
      theirs[i] = std::max(theirs[i], -RimBottom(pose, pose.getBasis() * btVector3(1, 0, 0)));
    }
  }

  std::printf("deepest into the plate (mm): ours | Bullet\n");
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    std::printf("  tilted %3.0f deg, falling %3.1f m/s, spun %4.1f rad/s: %5.2f | %5.2f\n", double(r.tilt),
                double(r.fall), double(r.spin), double(ours[i] * 1000), double(theirs[i] * 1000));
    SCOPED_TRACE(::testing::Message() << "tilted " << r.tilt << " deg, falling " << r.fall << " m/s, spun " << r.spin
                                      << " rad/s");
    EXPECT_LT(ours[i], 0.003f);
  }
}

}  // namespace
}  // namespace gh::test
