// Every joint kind holds its constraint; destruction, collision state and joints to the
// world.
#include <algorithm>
#include <cmath>
#include <vector>

#include "physics_test_support.h"

namespace gh::test {
namespace {

struct V3 {
  float x, y, z;
  V3 operator-(const V3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  V3 operator+(const V3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  V3 operator*(float s) const { return {x * s, y * s, z * s}; }
  float Dot(const V3& o) const { return x * o.x + y * o.y + z * o.z; }
  float Length() const { return std::sqrt(Dot(*this)); }
};

V3 Origin(const Mat& m) { return {m.m[12], m.m[13], m.m[14]}; }
V3 Row(const Mat& m, int r) { return {m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2]}; }
// A point given in a matrix's space, in world space.
V3 Place(const Mat& m, const V3& p) { return Origin(m) + Row(m, 0) * p.x + Row(m, 1) * p.y + Row(m, 2) * p.z; }
float Degrees(float radians) { return radians * 180 / float(M_PI); }

// The frame the joint library takes: rows i (the pin), j, k and the pivot.
Mat PinFrame(V3 pin, V3 pivot) {
  const float l = pin.Length();
  pin = pin * (1 / l);
  V3 j = std::fabs(pin.y) < 0.9f ? V3{0, 1, 0} : V3{1, 0, 0};
  j = j - pin * pin.Dot(j);
  j = j * (1 / j.Length());
  const V3 k{pin.y * j.z - pin.z * j.y, pin.z * j.x - pin.x * j.z, pin.x * j.y - pin.y * j.x};
  Mat m = Mat::At(pivot.x, pivot.y, pivot.z);
  const V3 rows[3] = {pin, j, k};
  for (int r = 0; r < 3; ++r) {
    m.m[4 * r] = rows[r].x;
    m.m[4 * r + 1] = rows[r].y;
    m.m[4 * r + 2] = rows[r].z;
  }
  return m;
}

// The engine's fixed joint: three rows pin the child's origin to its place in the
// parent's frame, three rows through far points stop relative rotation.
struct Fixed {
  static inline const TNewtonBody* parent = nullptr;
  static inline const TNewtonBody* child = nullptr;
  static inline V3 relative{0, 0, 0};  // the child's origin in the parent's frame
  static inline float stiffness = 1;
  static void Submit(const TNewtonJoint* joint, float, int) {
    Mat p, c;
    if (parent) NewtonBodyGetMatrix(parent, p.m);
    NewtonBodyGetMatrix(child, c.m);
    const V3 target = Place(p, relative), origin = Origin(c);
    const V3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    auto row = [&](const V3& a, const V3& b, const V3& dir) {
      NewtonUserJointAddLinearRow(joint, &a.x, &b.x, &dir.x);
      NewtonUserJointSetRowStiffness(joint, stiffness);
    };
    for (const V3& axis : axes) row(origin, target, axis);
    const V3 pa0 = Origin(p) + Row(p, 0) * 5000, ca0 = origin + Row(c, 0) * 5000;
    const V3 pa1 = Origin(p) + Row(p, 1) * 5000, ca1 = origin + Row(c, 1) * 5000;
    row(ca0, pa0, Row(p, 1));
    row(ca0, pa0, Row(p, 2));
    row(ca1, pa1, Row(p, 2));
  }
};

class JointsTest : public PhysicsTest {
protected:
  TNewtonBody* Anchor() { return MakeBox(0.5f, 0.5f, 0.5f, Mat::At(0, 10, 0), 0); }
  // A 2 m bar sticking out along x from the anchor, hinged to it about z at its end, the
  // hinge limited to low..high (degrees).
  struct Hinged {
    TNewtonBody* parent;
    TNewtonBody* child;
    TNewtonJoint* hinge;
  };
  Hinged LimitedHinge(float low, float high) {
    Hinged h{Anchor(), MakeBox(2, 0.2f, 0.2f, Mat::At(1, 10, 0), 1), nullptr};
    const Mat frame = PinFrame({0, 0, 1}, {0, 10, 0});
    h.hinge = CreateCustomHinge(frame.m, h.child, h.parent);
    if (!h.hinge) return h;
    HingeEnableLimits(h.hinge, 1);
    HingeSetLimis(h.hinge, low * float(M_PI) / 180, high * float(M_PI) / 180);
    return h;
  }
};

TEST_F(JointsTest, UserJointHoldsAHangingBodyAndSoftRowsGive) {
  float drift[2];
  for (int i = 0; i < 2; ++i) {
    TNewtonBody* parent = Anchor();
    TNewtonBody* child = MakeBox(1, 0.5f, 0.5f, Mat::At(1.5f, 10, 0), 1);  // to the side: gravity turns it
    Fixed::parent = parent;
    Fixed::child = child;
    Fixed::relative = {1.5f, 0, 0};
    Fixed::stiffness = i == 0 ? 1.0f : 0.5f;
    TNewtonJoint* joint = NewtonConstraintCreateUserJoint(world, 6, Fixed::Submit, nullptr, child, parent);
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(NewtonJointGetBody0(joint), child);
    EXPECT_EQ(NewtonJointGetBody1(joint), parent);
    Step(600);
    const Mat m = MatrixOf(child);
    drift[i] = (Origin(m) - V3{1.5f, 10, 0}).Length() + (Row(m, 0) - V3{1, 0, 0}).Length();
    NewtonDestroyJoint(world, joint);
    NewtonDestroyBody(world, child);
    NewtonDestroyBody(world, parent);
  }
  EXPECT_LT(drift[0], 1e-3f);
  EXPECT_GT(drift[1], 2 * drift[0]);
}

TEST_F(JointsTest, UserJointToTheWorld) {
  TNewtonBody* child = MakeBox(1, 1, 1, Mat::At(2, 5, 0), 1);
  Fixed::parent = nullptr;
  Fixed::child = child;
  Fixed::relative = {2, 5, 0};
  Fixed::stiffness = 1;
  ASSERT_NE(NewtonConstraintCreateUserJoint(world, 6, Fixed::Submit, nullptr, child, nullptr), nullptr);
  Step(120);
  EXPECT_LT((Origin(MatrixOf(child)) - V3{2, 5, 0}).Length(), 1e-3f);
}

TEST_F(JointsTest, HingeTurnsOnlyAboutItsPinWithinItsLimits) {
  const Hinged h = LimitedHinge(-45, 45);
  ASSERT_NE(h.hinge, nullptr);
  TNewtonBody* child = h.child;
  TNewtonJoint* hinge = h.hinge;
  float lowest = 0;
  for (int i = 0; i < 240; ++i) {
    Step();
    const Mat m = MatrixOf(child);
    EXPECT_NEAR(Row(m, 2).z, 1, 1e-3);                                     // its z axis stays the pin
    EXPECT_NEAR((Place(m, {-1, 0, 0}) - V3{0, 10, 0}).Length(), 0, 0.03);  // its end stays on the pivot
    lowest = std::min(lowest, Degrees(std::atan2(Row(m, 0).y, Row(m, 0).x)));
  }
  EXPECT_NEAR(lowest, -45, 3);
  EXPECT_NEAR((Place(MatrixOf(child), {-1, 0, 0}) - V3{0, 10, 0}).Length(), 0, 0.005);
  // Limits off: it swings on down.
  HingeEnableLimits(hinge, 0);
  Step(60);
  EXPECT_LT(Degrees(std::atan2(Row(MatrixOf(child), 0).y, Row(MatrixOf(child), 0).x)), -60);
}

TEST_F(JointsTest, HingeSwungHardStopsAtItsLimitsWithinAStep) {
  // A step's turn at these speeds is 20 to 40 degrees: a limit met only once passed would
  // let the hinge that far past it. In a narrow range one step crosses it from the middle.
  struct Case {
    float spin;       // rad/s about the pin, the body turning about the pivot
    float low, high;  // the limits in degrees
    float stop;       // the limit it swings into
  };
  const Case cases[] = {{20, -30, 60, 60}, {-40, -30, 60, -30}, {40, -10, 20, 20}, {-40, -20, 10, -20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.spin << " rad/s into " << c.low << ".." << c.high);
    const Hinged h = LimitedHinge(c.low, c.high);
    ASSERT_NE(h.hinge, nullptr);
    const float velocity[3] = {0, c.spin, 0}, omega[3] = {0, 0, c.spin};
    NewtonBodySetVelocity(h.child, velocity);
    NewtonBodySetOmega(h.child, omega);
    float farthest = 0;
    for (int i = 0; i < 30; ++i) {
      Step();
      const Mat m = MatrixOf(h.child);
      const float angle = Degrees(std::atan2(Row(m, 0).y, Row(m, 0).x));
      if (std::fabs(angle) > std::fabs(farthest)) farthest = angle;
    }
    EXPECT_NEAR(farthest, c.stop, 1.5f);
    NewtonDestroyJoint(world, h.hinge);
    NewtonDestroyBody(world, h.child);
    NewtonDestroyBody(world, h.parent);
  }
}

TEST_F(JointsTest, SliderMovesOnlyAlongItsPinWithinItsLimits) {
  TNewtonBody* parent = Anchor();
  TNewtonBody* child = MakeBox(0.5f, 0.5f, 0.5f, Mat::At(0, 8, 0), 1);
  const V3 pin{1, -1, 0};  // gravity pulls along it
  const Mat frame = PinFrame(pin, {0, 8, 0});
  TNewtonJoint* slider = CreateCustomSlider(frame.m, child, parent);
  ASSERT_NE(slider, nullptr);
  SliderEnableLimits(slider, 1);
  SliderSetLimis(slider, -1, 1);
  const V3 axis = pin * (1 / pin.Length());
  Step(180);
  const Mat m = MatrixOf(child);
  const V3 moved = Origin(m) - V3{0, 8, 0};
  EXPECT_NEAR(moved.Dot(axis), 1, 0.02);
  EXPECT_NEAR((moved - axis * moved.Dot(axis)).Length(), 0, 0.01);
  EXPECT_NEAR(Row(m, 0).x, 1, 1e-3);  // no rotation
  SliderEnableLimits(slider, 0);
  Step(30);
  EXPECT_GT((Origin(MatrixOf(child)) - V3{0, 8, 0}).Dot(axis), 1.5f);
}

TEST_F(JointsTest, BallKeepsItsPivotAndItsCone) {
  TNewtonBody* parent = Anchor();
  TNewtonBody* child = MakeBox(1, 1, 1, Mat::At(1, 10, 0), 1);  // 90 degrees off the pin
  const V3 pivot{0, 10, 0}, pin{0, -1, 0};
  TNewtonJoint* ball = CreateCustomBallAndSocket(PinFrame(pin, pivot).m, child, parent);
  ASSERT_NE(ball, nullptr);
  for (int i = 0; i < 60; ++i) {
    Step();
    EXPECT_NEAR((Place(MatrixOf(child), {-1, 0, 0}) - pivot).Length(), 0, 0.02);
  }
  // The cone bounds how far the child turns from where it was joined: 30 degrees down
  // from the horizontal at most, however gravity pulls.
  NewtonDestroyBody(world, child);
  child = MakeBox(1, 1, 1, Mat::At(1, 10, 0), 1);
  ball = CreateCustomBallAndSocket(PinFrame(pin, pivot).m, child, parent);
  BallAndSocketSetConeAngle(ball, float(M_PI) / 6);
  BallAndSocketSetTwistAngle(ball, -0.5f, 0.5f);
  Step(300);
  const Mat m = MatrixOf(child);
  EXPECT_NEAR((Place(m, {-1, 0, 0}) - pivot).Length(), 0, 0.005);
  const V3 arm = Origin(m) - pivot;
  EXPECT_NEAR(Degrees(std::acos(arm.Dot(pin) / arm.Length())), 60, 2);
}

TEST_F(JointsTest, BarsSpinningAboutTheirJointStayJoined) {
  // Two bars end to end, joined where they meet and spun together about the joint, with
  // no gravity: each step turns the pivots along arcs that bend 0.3 to 3 mm (w^2 r dt^2
  // / 2) off the line the joint's velocity rows hold them to.
  using Create = TNewtonJoint* (*)(const float*, const TNewtonBody*, const TNewtonBody*);
  struct Case {
    const char* kind;
    Create create;
    float spin;  // rad/s about y, the hinge's pin
  };
  const Case cases[] = {{"ball", CreateCustomBallAndSocket, 10},
                        {"ball", CreateCustomBallAndSocket, 30},
                        {"hinge", CreateCustomHinge, 10},
                        {"hinge", CreateCustomHinge, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " at " << c.spin << " rad/s");
    TNewtonBody* a = MakeBox(0.5f, 0.1f, 0.1f, Mat::At(-0.25f, 10, 0), 1);
    TNewtonBody* b = MakeBox(0.5f, 0.1f, 0.1f, Mat::At(0.25f, 10, 0), 1);
    TNewtonJoint* joint = c.create(PinFrame({0, 1, 0}, {0, 10, 0}).m, b, a);
    ASSERT_NE(joint, nullptr);
    for (TNewtonBody* bar : {a, b}) {
      NewtonBodySetForceAndTorqueCallback(bar, nullptr);
      const float side = bar == a ? -1.0f : 1.0f;
      const float velocity[3] = {0, 0, -side * 0.25f * c.spin}, omega[3] = {0, c.spin, 0};
      NewtonBodySetVelocity(bar, velocity);
      NewtonBodySetOmega(bar, omega);
    }
    float widest = 0;
    for (int i = 0; i < 60; ++i) {
      Step();
      widest = std::max(widest, (Place(MatrixOf(a), {0.25f, 0, 0}) - Place(MatrixOf(b), {-0.25f, 0, 0})).Length());
    }
    EXPECT_LT(widest, 0.01f);
    NewtonDestroyJoint(world, joint);
    NewtonDestroyBody(world, a);
    NewtonDestroyBody(world, b);
  }
}

TEST_F(JointsTest, PlankBridgeHitByAHeavyCrateHoldsTogether) {
  // Ten 2 kg planks hinged end to end between two points of the world, a 50 kg crate
  // dropped onto the middle: the hit spins the planks up and stops them again within a
  // step, which a joint that foretold its pivots' drift from the new spins alone took for
  // a drift to pull against, and the bridge shook apart (43 cm from the middle; 27 with
  // no drift foretold). How far the hinges open in the hit swings with where the crate
  // lands to the millimetre (15 to 44 cm over the nine starts here), so the worst of
  // them is judged.
  // The widest gap at the hinges over 3 s, the crate moved (dx, dz) from the middle.
  auto widestGap = [&](float dx, float dz) {
    std::vector<TNewtonBody*> planks;
    for (int i = 0; i <= 10; ++i) {
      TNewtonBody* plank = i < 10 ? MakeBox(0.5f, 0.05f, 1, Mat::At(0.5f * float(i) + 0.25f, 10, 0), 2) : nullptr;
      TNewtonBody* before = planks.empty() ? nullptr : planks.back();
      // Each hinge's child is the plank after it; the last holds the last plank to the world.
      TNewtonJoint* hinge = plank ? CreateCustomHinge(PinFrame({0, 0, 1}, {0.5f * float(i), 10, 0}).m, plank, before)
                                  : CreateCustomHinge(PinFrame({0, 0, 1}, {5, 10, 0}).m, before, nullptr);
      if (!hinge) return INFINITY;
      if (plank) planks.push_back(plank);
    }
    MakeBox(0.4f, 0.4f, 0.4f, Mat::At(2.5f + dx, 10.75f, dz), 50);
    float widest = 0;
    for (int step = 0; step < 180; ++step) {
      Step();
      for (int i = 0; i <= 10; ++i) {
        const V3 end = i < 10 ? Place(MatrixOf(planks[size_t(i)]), {-0.25f, 0, 0}) : V3{5, 10, 0};
        const V3 start = i > 0 ? Place(MatrixOf(planks[size_t(i - 1)]), {0.25f, 0, 0}) : V3{0, 10, 0};
        widest = std::max(widest, (end - start).Length());
      }
    }
    return widest;
  };
  float worst = 0;
  for (float dx : {0.f, 0.005f, 0.01f})
    for (float dz : {0.f, 0.005f, 0.01f}) {
      PhysicsTest::TearDown();
      PhysicsTest::SetUp();
      worst = std::max(worst, widestGap(dx, dz));
    }
  EXPECT_LT(worst, 0.45f);
}

TEST_F(JointsTest, CorkscrewAndUniversalKeepTheirAxes) {
  TNewtonBody* parent = Anchor();
  TNewtonBody* sliding = MakeBox(0.5f, 0.5f, 0.5f, Mat::At(0, 8, 0), 1);
  const float pivot[3] = {0, 8, 0}, up[3] = {0, 1, 0};
  ASSERT_NE(NewtonConstraintCreateCorkscrew(world, pivot, up, sliding, parent), nullptr);
  const float spin[3] = {0, 3, 0};
  NewtonBodySetOmega(sliding, spin);
  Step(30);
  const Mat m = MatrixOf(sliding);
  EXPECT_LT(m.y(), 7);                             // falls along the pin
  EXPECT_NEAR(std::hypot(m.x(), m.z()), 0, 0.01);  // stays on it
  EXPECT_GT(std::fabs(Row(m, 0).z), 0.5f);         // and turns about it

  TNewtonBody* swinging = MakeBox(0.5f, 0.5f, 0.5f, Mat::At(5, 8, 0), 1);
  TNewtonBody* anchor = MakeBox(0.5f, 0.5f, 0.5f, Mat::At(5, 10, 0), 0);
  const float hinge[3] = {5, 10, 0}, pin0[3] = {1, 0, 0}, pin1[3] = {0, 0, 1};
  ASSERT_NE(NewtonConstraintCreateUniversal(world, hinge, pin0, pin1, swinging, anchor), nullptr);
  const float push[3] = {0, 0, 4};
  NewtonBodySetVelocity(swinging, push);
  Step(60);
  EXPECT_NEAR((Place(MatrixOf(swinging), {0, 2, 0}) - V3{5, 10, 0}).Length(), 0, 0.05);
}

TEST_F(JointsTest, DestroyedJointReleasesTheBodyAndDestroyTwiceIsHarmless) {
  TNewtonBody* parent = Anchor();
  TNewtonBody* child = MakeBox(2, 0.2f, 0.2f, Mat::At(1, 10, 0), 1);
  TNewtonJoint* hinge = CreateCustomHinge(PinFrame({0, 0, 1}, {0, 10, 0}).m, child, parent);
  Step(10);
  CustomDestroyJoint(hinge);
  CustomDestroyJoint(hinge);
  NewtonDestroyJoint(world, hinge);
  Step(60);
  EXPECT_LT(MatrixOf(child).y(), 7);
}

TEST_F(JointsTest, BodyDestroyedUnderAJointLeavesItInert) {
  // A falling parent: a joint still holding it (to the world, or to the body that went)
  // would slow it down beside a free body that falls with it.
  TNewtonBody* parent = MakeBox(0.5f, 0.5f, 0.5f, Mat::At(0, 10, 0), 1);
  TNewtonBody* alone = MakeBox(0.5f, 0.5f, 0.5f, Mat::At(5, 10, 0), 1);
  TNewtonBody* child = MakeBox(0.5f, 0.5f, 0.5f, Mat::At(1, 10, 0), 1);
  TNewtonJoint* ball = CreateCustomBallAndSocket(PinFrame({0, -1, 0}, {0, 10, 0}).m, child, parent);
  NewtonDestroyBody(world, child);
  EXPECT_EQ(NewtonJointGetBody0(ball), nullptr);
  BallAndSocketSetConeAngle(ball, 0.5f);  // ignored
  Step(10);
  EXPECT_LT(MatrixOf(parent).y(), 9.9f);
  EXPECT_NEAR(MatrixOf(parent).y(), MatrixOf(alone).y(), 1e-5f);
  EXPECT_NEAR(MatrixOf(parent).x(), 0, 1e-5f);
  CustomDestroyJoint(ball);
  Step(10);
  EXPECT_NEAR(MatrixOf(parent).y(), MatrixOf(alone).y(), 1e-5f);
}

TEST_F(JointsTest, LinkedBodiesCollideOnlyWhenAllowed) {
  static int contacts;
  NewtonMaterialSetCollisionCallback(world, 0, 0, nullptr, nullptr, [](const TNewtonJoint*, float, int) {
    ++contacts;
    return 1;
  });
  TNewtonBody* parent = Anchor();
  TNewtonBody* child = MakeBox(1, 1, 1, Mat::At(0.3f, 10, 0), 1);  // overlapping the anchor
  Fixed::parent = parent;
  Fixed::child = child;
  Fixed::relative = {0.3f, 0, 0};
  Fixed::stiffness = 1;
  TNewtonJoint* joint = NewtonConstraintCreateUserJoint(world, 6, Fixed::Submit, nullptr, child, parent);
  contacts = 0;
  Step(10);
  EXPECT_EQ(contacts, 0);
  NewtonJointSetCollisionState(joint, 1);
  Step(10);
  EXPECT_GT(contacts, 0);
  NewtonJointSetCollisionState(joint, 0);
  contacts = 0;
  Step(10);
  EXPECT_EQ(contacts, 0);
}

TEST_F(JointsTest, JointsNeedBodiesOfOneWorld) {
  TNewtonBody* a = Anchor();
  TNewtonWorld* other = NewtonCreate();
  TNewtonCollision* box = NewtonCreateBox(other, 1, 1, 1, 0, nullptr);
  TNewtonBody* b = NewtonCreateBody(other, box);
  EXPECT_EQ(CreateCustomHinge(PinFrame({0, 0, 1}, {0, 0, 0}).m, a, b), nullptr);
  EXPECT_EQ(CreateCustomSlider(PinFrame({0, 0, 1}, {0, 0, 0}).m, nullptr, nullptr), nullptr);
  EXPECT_EQ(CreateCustomBallAndSocket(PinFrame({0, 0, 1}, {0, 0, 0}).m, a, a), nullptr);
  NewtonReleaseCollision(other, box);
  NewtonDestroy(other);
}

}  // namespace
}  // namespace gh::test
