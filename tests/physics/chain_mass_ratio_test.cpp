// Chains of six 0.2 kg links with a body 1 to 100 times a link's mass at the end, on ball
// joints or hinges, released level from an anchor in the world. The heavy end pulls on
// links that cannot carry its weight through an iterative solve: the pivots must still
// stay together, and the swing must gain no energy. Raw Bullet's gaps beside.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "physics_test_support.h"
#include "tests/physics/bullet_reference.h"

namespace gh::test {
namespace {

constexpr int kLinks = 6;
constexpr float kLink = 0.3f;  // long, along x
constexpr float kLinkMass = 0.2f;
constexpr float kEnd = 0.2f;  // the end body's side
constexpr float kHeight = 10;
constexpr int kSteps = 180;

struct Case {
  bool hinge;
  float ratio;  // the end body's mass over a link's
};

// Where the joint between body i - 1 and body i (0: the anchor) lies, and body i's
// centre and size: the links, then the end body.
btVector3 Pivot(int i) { return btVector3(kLink * float(i), kHeight, 0); }
btVector3 Centre(int i) {
  return i < kLinks ? btVector3(kLink * (float(i) + 0.5f), kHeight, 0)
                    : btVector3(kLink * kLinks + kEnd / 2, kHeight, 0);
}
btVector3 Size(int i) { return i < kLinks ? btVector3(kLink, 0.05f, 0.05f) : btVector3(kEnd, kEnd, kEnd); }
float Mass(const Case& c, int i) { return i < kLinks ? kLinkMass : kLinkMass * c.ratio; }

// The frame the joint library takes at a pivot: its pin (z, the hinge's axis) first.
Mat PinFrameZ(const btVector3& at) {
  Mat m = Mat::At(at.x(), at.y(), at.z());
  const float rows[3][3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.m[4 * r + c] = rows[r][c];
  return m;
}

btTransform Pose(const TNewtonBody* body) {
  float m[16];
  NewtonBodyGetMatrix(body, m);
  btTransform t;
  t.setFromOpenGLMatrix(m);
  return t;
}

// The widest gap between the two sides' pivots of the joints, given the bodies' poses.
float WidestGap(const std::vector<btTransform>& poses, const std::vector<btVector3>& local) {
  float widest = 0;
  for (int i = 0; i <= kLinks; ++i) {
    const btVector3 child = poses[size_t(i)] * local[2 * size_t(i)];
    const btVector3 parent = i == 0 ? Pivot(0) : poses[size_t(i - 1)] * local[2 * size_t(i) + 1];
    widest = std::max(widest, float((child - parent).length()));
  }
  return widest;
}

// Each joint's pivot in its child's frame, then in its parent's, as they start.
std::vector<btVector3> LocalPivots() {
  std::vector<btVector3> local;
  for (int i = 0; i <= kLinks; ++i) {
    local.push_back(Pivot(i) - Centre(i));
    local.push_back(i == 0 ? btVector3(0, 0, 0) : Pivot(i) - Centre(i - 1));
  }
  return local;
}

class ChainMassRatio : public PhysicsTest {
protected:
  struct Result {
    float gap = 0;   // widest joint gap over the run (m)
    float gain = 0;  // most energy above the start (J)
  };

  Result Ours(const Case& c) {
    std::vector<TNewtonBody*> bodies;
    std::vector<TNewtonJoint*> joints;
    for (int i = 0; i <= kLinks; ++i) {
      const btVector3 size = Size(i), at = Centre(i);
      TNewtonBody* body = MakeBox(size.x(), size.y(), size.z(), Mat::At(at.x(), at.y(), at.z()), Mass(c, i));
      NewtonBodySetLinearDamping(body, 0);
      const float noTurningDrag[3] = {0, 0, 0};
      NewtonBodySetAngularDamping(body, noTurningDrag);
      const Mat frame = PinFrameZ(Pivot(i));
      const TNewtonBody* parent = i == 0 ? nullptr : bodies.back();
      joints.push_back(c.hinge ? CreateCustomHinge(frame.m, body, parent)
                               : CreateCustomBallAndSocket(frame.m, body, parent));
      EXPECT_NE(joints.back(), nullptr);
      bodies.push_back(body);
    }
    const std::vector<btVector3> local = LocalPivots();
    const float start = Energy(bodies);
    Result r;
    std::vector<btTransform> poses(bodies.size());
    for (int s = 0; s < kSteps; ++s) {
      Step();
      for (size_t i = 0; i < bodies.size(); ++i) poses[i] = Pose(bodies[i]);
      r.gap = std::max(r.gap, WidestGap(poses, local));
      r.gain = std::max(r.gain, Energy(bodies) - start);
    }
    for (TNewtonJoint* joint : joints) NewtonDestroyJoint(world, joint);
    for (TNewtonBody* body : bodies) NewtonDestroyBody(world, body);
    return r;
  }

  // Motion and height energy of the bodies.
  static float Energy(const std::vector<TNewtonBody*>& bodies) {
    float e = 0;
    for (TNewtonBody* body : bodies) {
      float mass, ix, iy, iz;
      NewtonBodyGetMassMatrix(body, &mass, &ix, &iy, &iz);
      float v[3], w[3];
      NewtonBodyGetVelocity(body, v);
      NewtonBodyGetOmega(body, w);
      const btTransform pose = Pose(body);
      // The spin in the body's own axes, where its inertia is diagonal.
      const btVector3 own = pose.getBasis().transpose() * btVector3(w[0], w[1], w[2]);
      e += 0.5f * mass * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) +
           0.5f * (ix * own.x() * own.x() + iy * own.y() * own.y() + iz * own.z() * own.z()) -
           mass * kGravity * float(pose.getOrigin().y());
    }
    return e;
  }
};

float BulletGap(const Case& c) {
  BulletWorld bullet;
  bullet.World().getSolverInfo().m_erp = 0.2f;  // Bullet's own for joints
  std::vector<btRigidBody*> bodies;
  std::vector<std::unique_ptr<btTypedConstraint>> joints;
  for (int i = 0; i <= kLinks; ++i) {
    btRigidBody* body = bullet.Add(bullet.Keep(std::make_unique<btBoxShape>(Size(i) / 2)), Mass(c, i), Centre(i));
    body->setDamping(0, 0);
    body->setSleepingThresholds(0, 0);
    btRigidBody& parent = i == 0 ? btTypedConstraint::getFixedBody() : *bodies.back();
    const btVector3 inChild = Pivot(i) - Centre(i), inParent = i == 0 ? Pivot(0) : Pivot(i) - Centre(i - 1);
    if (c.hinge)
      joints.push_back(std::make_unique<btHingeConstraint>(*body, parent, inChild, inParent, btVector3(0, 0, 1),
                                                           btVector3(0, 0, 1)));
    else
      joints.push_back(std::make_unique<btPoint2PointConstraint>(*body, parent, inChild, inParent));
    bullet.World().addConstraint(joints.back().get(), true);
    bodies.push_back(body);
  }
  const std::vector<btVector3> local = LocalPivots();
  std::vector<btTransform> poses(bodies.size());
  float widest = 0;
  for (int s = 0; s < kSteps; ++s) {
    bullet.Step();
    for (size_t i = 0; i < bodies.size(); ++i) poses[i] = bodies[i]->getWorldTransform();
    widest = std::max(widest, WidestGap(poses, local));
  }
  for (auto& joint : joints) bullet.World().removeConstraint(joint.get());
  return widest;
}

TEST_F(ChainMassRatio, PivotsStayTogetherAndTheSwingGainsNoEnergy) {
  std::printf("widest joint gap in 3 s (mm): ours | Bullet; energy gained (J)\n");
  for (bool hinge : {false, true}) {
    for (float ratio : {1.0f, 10.0f, 50.0f, 100.0f}) {
      const Case c{hinge, ratio};
      SCOPED_TRACE(::testing::Message() << (hinge ? "hinges" : "ball joints") << ", end " << ratio << " links' mass");
      const Result ours = Ours(c);
      const float theirs = BulletGap(c);
      std::printf("  %-11s end %3.0f:1: %7.2f | %7.2f; %.4f\n", hinge ? "hinges," : "ball joints,", double(ratio),
                  double(ours.gap * 1000), double(theirs * 1000), double(ours.gain));
      EXPECT_LT(ours.gap, 0.005f);
      // Drops of a few millimetres against the chain's 12 J to 120 J of fall.
      EXPECT_LT(ours.gain, 0.01f * (kLinks + ratio) * kLinkMass * -kGravity);
    }
  }
}

}  // namespace
}  // namespace gh::test
