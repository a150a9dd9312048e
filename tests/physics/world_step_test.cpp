// Stepping and bodies: callbacks around each step, poses, mass, centre of mass, sleep,
// freezing and the world's bounds.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "physics_test_support.h"

namespace gh::test {
namespace {

using WorldStepTest = PhysicsTest;

struct TransformLog {
  static inline std::vector<std::pair<const TNewtonBody*, Mat>> calls;
  static void Record(const TNewtonBody* body, const float* matrix, int thread) {
    EXPECT_EQ(thread, 0);
    Mat m;
    std::copy(matrix, matrix + 16, m.m);
    calls.push_back({body, m});
  }
};

// The shape world keeps pools of one manifold and one algorithm: a pile on it has more
// pairs than that, and must land as the same pile on a world with Bullet's pools.
TEST_F(WorldStepTest, AShapeWorldStepsAPileAsAWorldWithPoolsDoes) {
  TNewtonWorld* pooled = world;
  TNewtonWorld* shapes = NewtonCreateShapeWorld();
  ASSERT_TRUE(shapes);
  std::vector<TNewtonBody*> boxes[2];
  for (int side = 0; side < 2; ++side) {
    world = side == 0 ? pooled : shapes;
    MakeBox(20, 1, 20, Mat::At(0, -0.5f, 0), 0);
    for (int i = 0; i < 6; ++i)
      boxes[side].push_back(MakeBox(1, 1, 1, Mat::At(float(i % 3) * 1.2f, 0.5f + float(i / 3) * 1.1f, 0), 1));
    Step(90);
  }
  world = pooled;
  for (size_t i = 0; i < boxes[0].size(); ++i) {
    const Mat a = MatrixOf(boxes[0][i]), b = MatrixOf(boxes[1][i]);
    for (int k = 12; k < 15; ++k) EXPECT_NEAR(a.m[k], b.m[k], 1e-3f) << "box " << i << ", axis " << k - 12;
  }
  EXPECT_NEAR(MatrixOf(boxes[1][0]).y(), 0.5f, 0.02f) << "rests on the floor";
  NewtonDestroy(shapes);
}

TEST_F(WorldStepTest, FreeFallFollowsTheClosedFormStepByStep) {
  TNewtonBody* box = MakeBox(1, 1, 1, Mat::At(0, 100, 0), 2);
  NewtonBodySetLinearDamping(box, 0);
  for (int n = 1; n <= 60; ++n) {
    Step();
    // Semi-implicit Euler: v_n = g dt n, y_n = y0 + g dt^2 n (n + 1) / 2.
    const double expected = 100 + kGravity * double(kStep) * kStep * n * (n + 1) / 2;
    ASSERT_NEAR(MatrixOf(box).y(), expected, 1e-4) << "step " << n;
  }
  EXPECT_NEAR(VelocityOf(box).y(), kGravity * 60 * kStep, 1e-4);
}

TEST_F(WorldStepTest, DampingTakesTheExponentOfItsRateOverTimeOffTheVelocities) {
  // Balls moving along x and spinning about y, without forces, stepped together: after
  // t seconds each ball's linear damping has left exp(-rate t) of its speed, its angular
  // damping as much of its spin, each alone and each body by its own rates (the step
  // finds a rate's power once for the bodies that share it: the rates alternate).
  struct Case {
    float linear, angular;
  };
  const Case cases[] = {{0, 0}, {0.5f, 0}, {0.5f, 0}, {0, 0.8f}, {0.5f, 0.8f}, {2, 0.8f}, {0.5f, 3}};
  std::vector<TNewtonBody*> balls;
  for (const Case& k : cases) {
    const float z = 3.0f * float(balls.size());  // side by side across their way
    TNewtonBody* ball = MakeBody(NewtonCreateSphere(world, 0.5f, 0.5f, 0.5f, 0, nullptr), Mat::At(0, 10, z), 1);
    NewtonBodySetForceAndTorqueCallback(ball, nullptr);
    NewtonBodySetLinearDamping(ball, k.linear);
    const float rates[3] = {k.angular, k.angular, k.angular};
    NewtonBodySetAngularDamping(ball, rates);
    const float v[3] = {4, 0, 0}, omega[3] = {0, 3, 0};
    NewtonBodySetVelocity(ball, v);
    NewtonBodySetOmega(ball, omega);
    balls.push_back(ball);
  }
  const int n = 60;
  Step(n);
  const double t = double(kStep) * n;
  for (size_t i = 0; i < balls.size(); ++i) {
    const Case& k = cases[i];
    SCOPED_TRACE(testing::Message() << "ball " << i << ": linear " << k.linear << ", angular " << k.angular);
    EXPECT_NEAR(VelocityOf(balls[i]).x(), 4 * std::exp(-k.linear * t), 1e-3);
    float spin[3];
    NewtonBodyGetOmega(balls[i], spin);
    EXPECT_NEAR(spin[1], 3 * std::exp(-k.angular * t), 1e-3);
  }
}

TEST_F(WorldStepTest, ASpinIsHeldToAnEighthTurnAStepOnlyWhereItMovesTheSurface) {
  // 100 rad/s turns a body 95 degrees in a step. Spun about each axis in turn, without
  // damping or forces: a box is held to 45 degrees a step about every axis, a ball about
  // none, a cylinder about every axis but its length (a wheel spinning on its axle).
  struct Case {
    const char* shape;
    int kept;  // of the three axes, how many keep their spin
  };
  const float held = float(M_PI / 4) / kStep;
  for (const Case& c : {Case{"box", 0}, Case{"ball", 3}, Case{"cylinder", 1}}) {
    SCOPED_TRACE(c.shape);
    int kept = 0;
    for (int axis = 0; axis < 3; ++axis) {
      const std::string shape = c.shape;
      TNewtonCollision* collision = shape == "box"    ? NewtonCreateBox(world, 1, 1, 1, 0, nullptr)
                                    : shape == "ball" ? NewtonCreateSphere(world, 0.5f, 0.5f, 0.5f, 0, nullptr)
                                                      : NewtonCreateCylinder(world, 0.5f, 0.4f, 0, nullptr);
      TNewtonBody* body = MakeBody(collision, Mat::At(0, 10, 0), 1);
      NewtonBodySetForceAndTorqueCallback(body, nullptr);
      NewtonBodySetLinearDamping(body, 0);
      const float none[3] = {0, 0, 0};
      NewtonBodySetAngularDamping(body, none);
      float omega[3] = {0, 0, 0};
      omega[axis] = 100;
      NewtonBodySetOmega(body, omega);
      Step();
      NewtonBodyGetOmega(body, omega);
      const float spin = std::sqrt(omega[0] * omega[0] + omega[1] * omega[1] + omega[2] * omega[2]);
      if (spin > 99) {
        ++kept;
      } else {
        EXPECT_NEAR(spin, held, 0.01f * held) << "about axis " << axis;
      }
      NewtonDestroyBody(world, body);
    }
    EXPECT_EQ(kept, c.kept);
  }
}

TEST_F(WorldStepTest, BodiesFallingCloseTogetherEachFollowTheClosedForm) {
  // A block of 3 x 3 x 3 boxes, or spheres, 0.05 m apart: their boxes overlap but they
  // never touch, so each falls as if alone. (A body handed to a neighbour's solve as
  // well got its gravity twice or three times over.)
  for (bool spheres : {false, true}) {
    std::vector<TNewtonBody*> block;
    for (int i = 0; i < 27; ++i) {
      const Mat at = Mat::At(float(i % 3) * 1.05f, 100 + float(i / 9) * 1.05f, float(i / 3 % 3) * 1.05f);
      TNewtonCollision* shape = spheres ? NewtonCreateSphere(world, 0.5f, 0.5f, 0.5f, 0, nullptr)
                                        : NewtonCreateBox(world, 1, 1, 1, 0, nullptr);
      block.push_back(MakeBody(shape, at, 1));
      NewtonBodySetLinearDamping(block.back(), 0);
    }
    const int n = 30;
    Step(n);
    for (int i = 0; i < 27; ++i) {
      const double expected = 100 + float(i / 9) * 1.05f + kGravity * double(kStep) * kStep * n * (n + 1) / 2;
      EXPECT_NEAR(MatrixOf(block[size_t(i)]).y(), expected, 1e-3) << (spheres ? "sphere " : "box ") << i;
      EXPECT_NEAR(VelocityOf(block[size_t(i)]).y(), kGravity * n * kStep, 1e-3)
          << (spheres ? "sphere " : "box ") << i;
    }
    for (TNewtonBody* body : block) NewtonDestroyBody(world, body);
  }
}

TEST_F(WorldStepTest, TransformCallbackReportsTheOriginFrameOfMovingBodiesOnly) {
  TNewtonBody* turned = MakeBox(1, 1, 1, Mat::Yaw(90, 5, 10, 0), 1);
  TNewtonBody* fixed = MakeBox(1, 1, 1, Mat::At(0, 0, 0), 0);
  TNewtonBody* asleep = MakeBox(1, 1, 1, Mat::At(9, 10, 0), 1);
  for (TNewtonBody* body : {turned, fixed, asleep}) NewtonBodySetTransformCallback(body, TransformLog::Record);
  NewtonBodySetFreezeState(asleep, 1);
  TransformLog::calls.clear();
  Step();
  ASSERT_EQ(TransformLog::calls.size(), 1u);
  EXPECT_EQ(TransformLog::calls[0].first, turned);
  const Mat& m = TransformLog::calls[0].second;
  // Yaw 90: the i row points along -z; the translation is the origin, not the centre.
  EXPECT_NEAR(m.m[0], 0, 1e-6);
  EXPECT_NEAR(m.m[2], -1, 1e-6);
  EXPECT_NEAR(m.x(), 5, 1e-6);
  EXPECT_LT(m.y(), 10);
}

TEST_F(WorldStepTest, MassSwitchesBetweenStaticAndDynamic) {
  int forces = 0;
  static int* counter;
  counter = &forces;
  TNewtonBody* box = MakeBox(1, 1, 1, Mat::At(0, 10, 0), 0);
  NewtonBodySetForceAndTorqueCallback(box, [](const TNewtonBody* b, float dt, int t) {
    ++*counter;
    GravityCallback(b, dt, t);
  });
  Step(10);
  EXPECT_EQ(forces, 0);  // static bodies get no callbacks
  EXPECT_FLOAT_EQ(MatrixOf(box).y(), 10);
  EXPECT_EQ(NewtonBodyGetSleepState(box), 1);

  NewtonBodySetMassMatrix(box, 1, 1.0f / 6, 1.0f / 6, 1.0f / 6);
  Step(10);
  EXPECT_EQ(forces, 10);
  EXPECT_LT(MatrixOf(box).y(), 9.9f);

  NewtonBodySetMassMatrix(box, 0, 0, 0, 0);
  const float y = MatrixOf(box).y();
  Step(10);
  EXPECT_FLOAT_EQ(MatrixOf(box).y(), y);
  float mass = -1, ix, iy, iz;
  NewtonBodyGetMassMatrix(box, &mass, &ix, &iy, &iz);
  EXPECT_EQ(mass, 0);
}

TEST_F(WorldStepTest, CentreOfMassOffsetKeepsTheOriginFrame) {
  TNewtonBody* bar = MakeBox(2, 0.2f, 0.2f, Mat::At(0, 10, 0), 1);
  NewtonBodySetForceAndTorqueCallback(bar, nullptr);
  const float none[3] = {0, 0, 0};
  NewtonBodySetAngularDamping(bar, none);
  const float com[3] = {1, 0, 0};
  NewtonBodySetCentreOfMass(bar, com);
  float read[3];
  NewtonBodyGetCentreOfMass(bar, read);
  EXPECT_FLOAT_EQ(read[0], 1);
  EXPECT_FLOAT_EQ(MatrixOf(bar).x(), 0);  // the reported matrix stays the origin frame
  // Spinning about the centre of mass moves the origin around it.
  const float omega[3] = {0, float(M_PI), 0};
  NewtonBodySetOmega(bar, omega);
  Step(60);
  const Mat m = MatrixOf(bar);
  EXPECT_NEAR(m.x(), 2, 0.05);
  EXPECT_NEAR(m.z(), 0, 0.05);
  EXPECT_NEAR(m.m[0], -1, 0.01);
}

TEST_F(WorldStepTest, RestingBodyFallsAsleepAndWakesWhenTouched) {
  MakeBox(20, 1, 20, Mat::At(0, -0.5f, 0), 0);
  TNewtonBody* box = MakeBox(1, 1, 1, Mat::At(0, 0.5f, 0), 1);
  EXPECT_EQ(NewtonBodyGetSleepState(box), 0);
  int steps = 0;
  while (NewtonBodyGetSleepState(box) == 0 && steps < 600) {
    Step();
    ++steps;
  }
  EXPECT_LT(steps, 600);
  EXPECT_NEAR(MatrixOf(box).y(), 0.5f, 0.02);

  const float up[3] = {0, 3, 0};
  NewtonBodySetVelocity(box, up);
  EXPECT_EQ(NewtonBodyGetSleepState(box), 0);
  Step();
  EXPECT_GT(MatrixOf(box).y(), 0.5f);
}

TEST_F(WorldStepTest, AutoSleepOffKeepsTheBodyAwake) {
  MakeBox(20, 1, 20, Mat::At(0, -0.5f, 0), 0);
  TNewtonBody* box = MakeBox(1, 1, 1, Mat::At(0, 0.5f, 0), 1);
  NewtonBodySetAutoSleep(box, 0);
  Step(600);
  EXPECT_EQ(NewtonBodyGetSleepState(box), 0);
}

TEST_F(WorldStepTest, FrozenBodyStaysUntilUnfrozen) {
  TNewtonBody* box = MakeBox(1, 1, 1, Mat::At(0, 10, 0), 1);
  NewtonBodySetFreezeState(box, 1);
  EXPECT_EQ(NewtonBodyGetFreezeState(box), 1);
  EXPECT_EQ(NewtonBodyGetSleepState(box), 1);
  Step(30);
  EXPECT_FLOAT_EQ(MatrixOf(box).y(), 10);
  NewtonBodySetFreezeState(box, 0);
  EXPECT_EQ(NewtonBodyGetFreezeState(box), 0);
  Step(30);
  EXPECT_LT(MatrixOf(box).y(), 9);
}

TEST_F(WorldStepTest, AabbOfATurnedBoxAndTheRejectedInput) {
  TNewtonBody* box = MakeBox(2, 2, 2, Mat::Yaw(45, 1, 0, 0), 0);
  float lo[3], hi[3];
  NewtonBodyGetAABB(box, lo, hi);
  EXPECT_NEAR(hi[0] - lo[0], 2 * std::sqrt(2.0f), 0.02);
  EXPECT_NEAR(hi[1] - lo[1], 2, 0.02);
  EXPECT_NEAR((hi[0] + lo[0]) / 2, 1, 1e-5);
  // A matrix with NaN leaves the pose alone; a scaled one gives a pure rotation.
  Mat bad = Mat::At(0, NAN, 0);
  NewtonBodySetMatrix(box, bad.m);
  EXPECT_NEAR(MatrixOf(box).x(), 1, 1e-6);
  Mat scaled = Mat::At(3, 0, 0);
  scaled.m[0] = scaled.m[5] = scaled.m[10] = 4;
  NewtonBodySetMatrix(box, scaled.m);
  EXPECT_FLOAT_EQ(MatrixOf(box).m[0], 1);
  EXPECT_FLOAT_EQ(MatrixOf(box).x(), 3);
}

TEST_F(WorldStepTest, CollisionsOfOneKindAndSizeShareAShapeAndNoOther) {
  // Collisions of one kind and size hand Bullet one shape; any other number, or kind,
  // must get its own: each body's box is its own size (to 0.1 m: the ellipsoid's box
  // holds its margin).
  struct Case {
    const char* name;
    TNewtonCollision* collision;
    float x, y, z;  // full extents
  };
  const Case cases[] = {
      {"box", NewtonCreateBox(world, 1, 1, 1, 0, nullptr), 1, 1, 1},
      {"the same box, another shape id", NewtonCreateBox(world, 1, 1, 1, 5, nullptr), 1, 1, 1},
      {"box wider in x", NewtonCreateBox(world, 2, 1, 1, 0, nullptr), 2, 1, 1},
      {"box taller", NewtonCreateBox(world, 1, 3, 1, 0, nullptr), 1, 3, 1},
      {"box deeper in z", NewtonCreateBox(world, 1, 1, 4, 0, nullptr), 1, 1, 4},
      {"sphere of the box's numbers", NewtonCreateSphere(world, 1, 1, 1, 0, nullptr), 2, 2, 2},
      {"ellipsoid", NewtonCreateSphere(world, 1, 0.5f, 1, 0, nullptr), 2, 1, 2},
  };
  std::vector<TNewtonBody*> bodies;
  for (size_t i = 0; i < std::size(cases); ++i)
    bodies.push_back(MakeBody(cases[i].collision, Mat::At(10.0f * float(i), 0, 0), 0));
  for (size_t i = 0; i < std::size(cases); ++i) {
    float lo[3], hi[3];
    NewtonBodyGetAABB(bodies[i], lo, hi);
    EXPECT_NEAR(hi[0] - lo[0], cases[i].x, 0.1) << cases[i].name;
    EXPECT_NEAR(hi[1] - lo[1], cases[i].y, 0.1) << cases[i].name;
    EXPECT_NEAR(hi[2] - lo[2], cases[i].z, 0.1) << cases[i].name;
  }
  // The first box goes with its collision; the shape stays for the other, which lands
  // on it as a box of its size.
  NewtonDestroyBody(world, bodies[0]);
  TNewtonBody* falling = MakeBox(1, 1, 1, Mat::At(10, 3, 0), 1);  // onto the box of another shape id
  Step(120);
  EXPECT_NEAR(MatrixOf(falling).y(), 1, 0.02);
  EXPECT_NEAR(MatrixOf(falling).x(), 10, 0.02);
}

TEST_F(WorldStepTest, ABodyMadeInAFreedPlaceLeavesTheOthersInTheBroadphase) {
  // A body's broadphase proxy is made beside it in the world's body pool. When the body
  // goes, Bullet keeps its leaf's memory for its next tree node: here the floor's, as
  // the floor, moved, comes back into the tree of moving bodies. A body made next takes
  // the place of the one that went and must leave the floor's leaf alone (a static one,
  // which goes into Bullet once: a body given mass is put in anew).
  TNewtonBody* floor = MakeBox(20, 1, 20, Mat::At(0, -0.5f, 0), 0);
  TNewtonBody* gone = MakeBox(1, 1, 1, Mat::At(5, 0.5f, 0), 1);
  Step(5);  // the floor, never moved, goes to the tree of resting bodies
  NewtonDestroyBody(world, gone);
  Step();  // the place of the body that went is free from now on
  NewtonBodySetMatrix(floor, Mat::At(1, -0.5f, 0).m);
  TNewtonBody* post = MakeBox(1, 1, 1, Mat::At(-3, 0.5f, 0), 0);
  static std::vector<const TNewtonBody*> found;
  found.clear();
  const float lo[3] = {-20, -2, -20}, hi[3] = {20, 2, 20};
  NewtonWorldForEachBodyInAABBDo(
      world, lo, hi, [](const TNewtonBody* b, void*) { found.push_back(b); }, nullptr);
  std::sort(found.begin(), found.end());
  std::vector<const TNewtonBody*> expected = {floor, post};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);
}

TEST_F(WorldStepTest, BodyLeavingTheWorldStops) {
  const float lo[3] = {-50, -50, -50}, hi[3] = {50, 50, 50};
  NewtonSetWorldSize(world, lo, hi);
  TNewtonBody* box = MakeBox(1, 1, 1, Mat::At(0, -45, 0), 1);
  Step(240);
  EXPECT_GT(MatrixOf(box).y(), -60);
  EXPECT_EQ(NewtonBodyGetSleepState(box), 1);
}

TEST_F(WorldStepTest, BodiesDestroyedOrMadeInsideTheStepWaitForItsEnd) {
  static TNewtonWorld* current;
  static TNewtonBody* victim;
  static TNewtonBody* made;
  current = world;
  made = nullptr;
  TNewtonBody* killer = MakeBox(1, 1, 1, Mat::At(0, 10, 0), 1);
  victim = MakeBox(1, 1, 1, Mat::At(5, 10, 0), 1);
  NewtonBodySetForceAndTorqueCallback(killer, [](const TNewtonBody* self, float, int) {
    if (victim) {
      NewtonDestroyBody(current, victim);
      victim = nullptr;
      TNewtonCollision* c = NewtonCreateSphere(current, 1, 1, 1, 0, nullptr);
      made = NewtonCreateBody(current, c);
      NewtonReleaseCollision(current, c);
    }
    GravityCallback(self, 0, 0);
  });
  Step(3);
  int bodies = 0;
  for (TNewtonBody* b = NewtonWorldGetFirstBody(world); b; b = NewtonWorldGetNextBody(world, b)) ++bodies;
  EXPECT_EQ(bodies, 2);
  ASSERT_NE(made, nullptr);
  // The body made during the step takes part once the step is over.
  float lo[3], hi[3];
  NewtonBodyGetAABB(made, lo, hi);
  int found = 0;
  NewtonWorldForEachBodyInAABBDo(
      world, lo, hi,
      [](const TNewtonBody* b, void* n) {
        if (b == made) ++*static_cast<int*>(n);
      },
      &found);
  EXPECT_EQ(found, 1);
}

TEST_F(WorldStepTest, BodiesAndJointsMadeAndDestroyedInOneStep) {
  static TNewtonWorld* current;
  static TNewtonBody* anchor;
  current = world;
  anchor = MakeBox(1, 1, 1, Mat::At(0, 20, 0), 0);
  TNewtonBody* driver = MakeBox(1, 1, 1, Mat::At(0, 10, 0), 1);
  NewtonBodySetForceAndTorqueCallback(driver, [](const TNewtonBody* self, float, int) {
    TNewtonCollision* c = NewtonCreateBox(current, 1, 1, 1, 0, nullptr);
    TNewtonBody* b = NewtonCreateBody(current, c);
    NewtonReleaseCollision(current, c);
    NewtonBodySetMassMatrix(b, 1, 1, 1, 1);
    const float com[3] = {0.1f, 0, 0};
    NewtonBodySetCentreOfMass(b, com);
    const Mat frame = Mat::At(0, 15, 0);
    TNewtonJoint* j = CreateCustomHinge(frame.m, b, anchor);
    BallAndSocketSetConeAngle(j, 1);  // not a ball: ignored
    HingeEnableLimits(j, 1);
    NewtonDestroyBody(current, b);
    CustomDestroyJoint(j);
    TNewtonJoint* k = CreateCustomSlider(frame.m, const_cast<TNewtonBody*>(self), anchor);
    NewtonJointSetCollisionState(k, 1);
    CustomDestroyJoint(k);
    GravityCallback(self, 0, 0);
  });
  Step(5);
  int bodies = 0;
  for (TNewtonBody* b = NewtonWorldGetFirstBody(world); b; b = NewtonWorldGetNextBody(world, b)) ++bodies;
  EXPECT_EQ(bodies, 2);
  EXPECT_LT(MatrixOf(driver).y(), 10);
}

TEST_F(WorldStepTest, NonFiniteInputIsIgnored) {
  TNewtonBody* box = MakeBox(1, 1, 1, Mat::At(0, 10, 0), 1);
  const float nan3[3] = {NAN, 0, 0};
  NewtonBodySetVelocity(box, nan3);
  NewtonBodySetOmega(box, nan3);
  NewtonUpdate(world, NAN);
  NewtonUpdate(world, -1);
  // Forces reach the library in the force callback, as the engine hands them over.
  NewtonBodySetForceAndTorqueCallback(box, [](const TNewtonBody* body, float dt, int thread) {
    const float bad[3] = {NAN, INFINITY, 0};
    NewtonBodyAddForce(body, bad);
    NewtonBodyAddTorque(body, bad);
    GravityCallback(body, dt, thread);
  });
  Step(10);
  const Mat m = MatrixOf(box);
  for (float f : m.m) EXPECT_TRUE(std::isfinite(f));
  EXPECT_NEAR(m.y(), 10 + kGravity * kStep * kStep * 10 * 11 / 2, 0.01f);
  // A mass that is no number makes the body static.
  NewtonBodySetMassMatrix(box, NAN, 1, 1, 1);
  float mass = -1, ix, iy, iz;
  NewtonBodyGetMassMatrix(box, &mass, &ix, &iy, &iz);
  EXPECT_EQ(mass, 0);
  // Zero and negative sizes make tiny, valid shapes.
  TNewtonCollision* flat = NewtonCreateBox(world, 0, -1, NAN, 0, nullptr);
  NewtonCollisionInfo info;
  NewtonCollisionGetInfo(flat, &info);
  EXPECT_EQ(info.kind, kNewtonBox);
  EXPECT_GT(info.size[0], 0);
  EXPECT_FLOAT_EQ(info.size[1], 1);
  NewtonReleaseCollision(world, flat);
}

}  // namespace
}  // namespace gh::test
