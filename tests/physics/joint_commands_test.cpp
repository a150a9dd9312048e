// Joints as scripts make them: the hinge pendulum and the limits of each kind, the
// ball's defaults and cone, ropes and a chain of moving bodies on balls, the fixed joint
// and its stiffness, freeing, and what no joint can be made of.
#include "physics/joint_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "math/tvec.h"
#include "physics/body.h"
#include "physics/body_commands.h"
#include "physics/collision_types.h"
#include "physics/joint.h"
#include "physics/physics_library.h"
#include "platform/engine_error.h"
#include "scene/world_commands.h"
#include "tests/physics/body_scene.h"

namespace gh {
namespace {

constexpr float kG = 9.81f;

float Degrees(float radians) { return radians * 180 / float(M_PI); }

class JointCommandsTest : public test::BodySceneTest {
protected:
  // Joined boxes of collision type 0, which collides with nothing: only the joints act.
  static Ref<TBody> Box(Vec3f size, Vec3f at, float mass) { return BodySceneTest::Box(size, at, mass, 0); }
  static Ref<TVec3> V(Vec3f v) { return New<TVec3>(v); }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) UpdateWorld(1);
  }
  // Steps until the body has crossed the vertical x = 0 from +x five times, at most
  // maxSteps; afterStep runs after each step. The mean period between the first and
  // the fifth crossing, or -1 when it crossed fewer times.
  static float SwingPeriod(TBody* body, int maxSteps, const std::function<void()>& afterStep) {
    float previous = 1, first = -1, last = -1;
    int crossings = 0;
    for (int step = 1; step <= maxSteps && crossings < 5; ++step) {
      UpdateWorld(1);
      afterStep();
      const float x = body->WorldPosition().x;
      if (previous > 0 && x <= 0) {
        const float t = (step - x / (x - previous)) / 60;
        if (crossings == 0) first = t;
        last = t;
        ++crossings;
      }
      previous = x;
    }
    return crossings == 5 ? (last - first) / 4 : -1;
  }
};

TEST_F(JointCommandsTest, AHingePendulumSwingsAboutItsPinWithThePeriodOfItsInertia) {
  Ref<TBody> anchor = Box({0.2f, 0.2f, 0.2f}, {0, 10, 0}, 0);
  // A rod 2 m long hanging from the pivot, let go 5 degrees out.
  Ref<TBody> rod = Box({0.1f, 2, 0.1f}, {0, 9, 0}, 1);
  SetBodyDamping(rod.get(), 0, 0);
  Ref<TJoint> hinge = CreateJointHinge(anchor.get(), rod.get(), V({0, 10, 0}).get(), V({0, 0, 1}).get());
  ASSERT_TRUE(hinge);
  rod->SetRotationf(0, 0, 5, 1);
  rod->SetPositionf(std::sin(5 * float(M_PI) / 180), 10 - std::cos(5 * float(M_PI) / 180), 0, 1);
  const float inertia = (4 + 0.01f) / 12 + 1;  // about the pivot: the rod's own, plus m L^2 with L = 1
  const float period = 2 * float(M_PI) * std::sqrt(inertia / (kG * 1));
  // Only about the pin: no lean out of the swing's plane, the pivot end in place.
  float lean = 0, gap = 0;
  const float swing = SwingPeriod(rod.get(), 900, [&] {
    lean = std::max(lean, std::fabs(rod->Matrix().K().z - 1));
    gap = std::max(gap, (rod->Matrix().TimesPoint(Vec3f{0, 1, 0}) - Vec3f{0, 10, 0}).Length());
  });
  EXPECT_LT(lean, 1e-3f);
  EXPECT_LT(gap, 0.01f);
  EXPECT_NEAR(swing, period, 0.01f * period);
}

TEST_F(JointCommandsTest, HingeAndSliderLimitsHold) {
  Ref<TBody> anchor = Box({0.2f, 0.2f, 0.2f}, {0, 10, 0}, 0);
  // A rod held out along x falls about z until the limit of 30 degrees.
  Ref<TBody> rod = Box({2, 0.1f, 0.1f}, {1, 10, 0}, 1);
  Ref<TJoint> hinge = CreateJointHinge(anchor.get(), rod.get(), V({0, 10, 0}).get(), V({0, 0, 1}).get());
  SetHingeJointLimits(hinge.get(), -30, 30);
  // A block on a slider tilted 45 degrees down, limited to 1 m of travel.
  Ref<TBody> block = Box({0.5f, 0.5f, 0.5f}, {5, 10, 0}, 1);
  Ref<TJoint> slider = CreateJointSlider(anchor.get(), block.get(), V({5, 10, 0}).get(), V({1, -1, 0}).get());
  SetSliderJointLimits(slider.get(), -1, 1);
  float lowest = 0;
  for (int i = 0; i < 180; ++i) {
    UpdateWorld(1);
    const Vec3f i_axis = rod->Matrix().I();
    lowest = std::min(lowest, Degrees(std::atan2(i_axis.y, i_axis.x)));
  }
  EXPECT_NEAR(lowest, -30, 3);
  const Vec3f moved = block->WorldPosition() - Vec3f{5, 10, 0};
  EXPECT_NEAR(moved.Length(), 1, 0.03f);
  EXPECT_NEAR(moved.Normalized().Dot(Vec3f{1, -1, 0}.Normalized()), 1, 1e-3f);
  // 0 and 0 free the hinge; max below min frees the slider.
  SetHingeJointLimits(hinge.get(), 0, 0);
  SetSliderJointLimits(slider.get(), 1, -1);
  Steps(60);
  const Vec3f i_axis = rod->Matrix().I();
  EXPECT_LT(Degrees(std::atan2(i_axis.y, i_axis.x)), -60);
  EXPECT_GT((block->WorldPosition() - Vec3f{5, 10, 0}).Length(), 2);
}

// Limits count along the pin, from where the child was joined: uneven ones show a
// travel measured the other way.
TEST_F(JointCommandsTest, SliderLimitsCountAlongThePin) {
  Ref<TBody> anchor = Box({0.2f, 0.2f, 0.2f}, {0, 10, 0}, 0);
  struct Case {
    Vec3f pin;
    float along;  // where gravity leaves the block, along the pin
  } cases[] = {{{0, -1, 0}, 2}, {{0, 1, 0}, -0.5f}, {{1, -1, 0}, 2}};
  for (const Case& c : cases) {
    Ref<TBody> block = Box({0.5f, 0.5f, 0.5f}, {3, 10, 0}, 1);
    Ref<TJoint> slider = CreateJointSlider(anchor.get(), block.get(), V({3, 10, 0}).get(), V(c.pin).get());
    SetSliderJointLimits(slider.get(), -0.5f, 2);
    Steps(180);
    const Vec3f moved = block->WorldPosition() - Vec3f{3, 10, 0};
    EXPECT_NEAR(moved.Dot(c.pin.Normalized()), c.along, 0.03f) << c.pin.x << " " << c.pin.y;
    FreeJoint(slider.get());
    block->Free();
  }
}

TEST_F(JointCommandsTest, ABallJointsDefaultsAndItsCone) {
  // Without pivot and pin: the pivot at the parent, the pin from the child up to it.
  Ref<TBody> anchor = Box({0.2f, 0.2f, 0.2f}, {0, 10, 0}, 0);
  Ref<TBody> bob = Box({0.5f, 0.5f, 0.5f}, {0, 8, 0}, 1);
  Ref<TJoint> ball = CreateJointBall(anchor.get(), bob.get(), nullptr, nullptr);
  ASSERT_TRUE(ball);
  SetBallJointLimits(ball.get(), 15, -0.5f, 0.5f);
  const float push[3] = {3, 0, 0};
  bob->SetVelocity(push, 1);
  float widest = 0;
  for (int i = 0; i < 180; ++i) {
    UpdateWorld(1);
    const Vec3f arm = bob->WorldPosition() - Vec3f{0, 10, 0};
    widest = std::max(widest, Degrees(std::acos(-arm.y / arm.Length())));
    ASSERT_NEAR(arm.Length(), 2, 0.02f) << "the pivot stays at the parent";
  }
  EXPECT_LT(widest, 18);
  EXPECT_GT(widest, 12);
}

// A 1 kg ball of 5 cm on a ball joint under a static body, L below the pivot: the
// arm-to-inertia ratio m L^2 / I is 1,000 to 16,000, where a soft joint shows.
struct Rope {
  Ref<TBody> anchor, bob;
  Ref<TJoint> joint;
};

class BallRopeTest : public JointCommandsTest {
protected:
  static constexpr Vec3f kPivot{0, 20, 0};
  // The anchor's centre at anchorAt (on the pivot by default).
  Rope Hang(float length, float degreesOut, Vec3f anchorAt = kPivot) {
    Rope r;
    r.anchor = Box({0.2f, 0.2f, 0.2f}, anchorAt, 0);
    r.bob = CreateBodySphere(0.05f, nullptr);
    const float a = degreesOut * float(M_PI) / 180;
    r.bob->SetPositionf(length * std::sin(a), kPivot.y - length * std::cos(a), 0, 1);
    r.bob->SetMass(1);
    SetBodyDamping(r.bob.get(), 0, 0);
    r.joint = CreateJointBall(r.anchor.get(), r.bob.get(), V(kPivot).get(), nullptr);
    EXPECT_TRUE(r.joint);
    return r;
  }
  // Turns a rope hanging straight down degreesOut about z around the pivot, the ball
  // turning with it (so that the joint sees no twist and no cone angle but the swing).
  static void SwingOut(Rope& r, float length, float degreesOut) {
    const float a = degreesOut * float(M_PI) / 180;
    r.bob->SetRotationf(0, 0, degreesOut, 1);
    r.bob->SetPositionf(length * std::sin(a), kPivot.y - length * std::cos(a), 0, 1);
  }
  // The widest angle from straight down over n steps, and the mean period of the swing.
  static void Swing(Rope& r, int steps, float& widest, float& period) {
    widest = 0;
    period = SwingPeriod(r.bob.get(), steps, [&] {
      const Vec3f arm = r.bob->WorldPosition() - kPivot;
      widest = std::max(widest, Degrees(std::acos(-arm.y / arm.Length())));
    });
  }
};

// The rows that hold the pivots together go along the rope whichever body's centre lies
// off the pivot: an anchor beside the pivot holds the rope as firmly.
TEST_F(BallRopeTest, APendulumSwingsWithItsPeriodAndKeepsItsLength) {
  struct Case {
    float length;
    Vec3f anchorAt;
    const char* anchor;
  };
  const Vec3f beside = kPivot + Vec3f{0.4f, 0.3f, 0.2f};
  for (const Case& c :
       {Case{1, kPivot, "on"}, Case{2, kPivot, "on"}, Case{4, kPivot, "on"}, Case{2, beside, "beside"}}) {
    const float length = c.length;
    SCOPED_TRACE(testing::Message() << length << " m, the anchor's centre " << c.anchor << " the pivot");
    Rope rope = Hang(length, 5, c.anchorAt);
    // The ball's own inertia (2/5 m r^2) adds 0.05 % at 1 m.
    const float period = 2 * float(M_PI) * std::sqrt((length * length + 0.4f * 0.05f * 0.05f) / (kG * length));
    float stretch = 0;
    const float swing = SwingPeriod(rope.bob.get(), 60 * 30, [&] {
      stretch = std::max(stretch, std::fabs((rope.bob->WorldPosition() - kPivot).Length() / length - 1));
    });
    EXPECT_NEAR(swing, period, 0.01f * period);
    EXPECT_LT(stretch, 0.002f);
    rope.joint->Free();
    rope.anchor->Free();
    rope.bob->Free();
  }
}

// A cone only acts near its edge: a ball swinging well inside it (past the half way
// where its row starts) swings as wide and as fast as one without a cone.
TEST_F(BallRopeTest, ABallSwingingWellInsideItsConeSwingsAsAFreeOne) {
  constexpr float kLength = 1;
  Rope free = Hang(kLength, 0), limited = Hang(kLength, 0);
  SetBallJointLimits(limited.joint.get(), 20, -0.5f, 0.5f);
  SwingOut(free, kLength, 14);
  SwingOut(limited, kLength, 14);
  float freeWidest, freePeriod, widest, period;
  Swing(free, 60 * 10, freeWidest, freePeriod);
  Swing(limited, 60 * 10, widest, period);
  ASSERT_GT(freePeriod, 0);
  EXPECT_NEAR(freeWidest, 14, 0.2f);
  EXPECT_NEAR(widest, freeWidest, 0.2f);
  EXPECT_NEAR(period, freePeriod, 0.005f * freePeriod);
}

// Two rods of unlike mass hang from an anchor whose centre is beside the first pivot,
// the second from the lower end of the first: every pivot stays together as the chain
// swings, though both bodies of the second joint move.
TEST_F(JointCommandsTest, AChainOfTwoRodsKeepsItsPivotsTogether) {
  const Vec3f pivot{0, 20, 0};
  Ref<TBody> anchor = Box({0.2f, 0.2f, 0.2f}, pivot + Vec3f{0.4f, 0.3f, 0}, 0);
  const float a = 30 * float(M_PI) / 180;
  const Vec3f down{std::sin(a), -std::cos(a), 0};  // along the rods, released 30 degrees out
  Ref<TBody> rods[2];
  const float masses[2] = {2, 0.5f};
  for (int i = 0; i < 2; ++i) {
    rods[i] = Box({0.05f, 1, 0.05f}, pivot + down * (0.5f + float(i)), masses[i]);
    rods[i]->SetRotationf(0, 0, 30, 1);
    SetBodyDamping(rods[i].get(), 0, 0);
  }
  ASSERT_TRUE(CreateJointBall(anchor.get(), rods[0].get(), V(pivot).get(), nullptr));
  ASSERT_TRUE(CreateJointBall(rods[0].get(), rods[1].get(), V(pivot + down).get(), nullptr));
  const Vec3f top{0, 0.5f, 0}, bottom{0, -0.5f, 0};
  float gap[2] = {0, 0}, across = 0;
  for (int i = 0; i < 180; ++i) {
    UpdateWorld(1);
    gap[0] = std::max(gap[0], (rods[0]->Matrix().TimesPoint(top) - pivot).Length());
    gap[1] = std::max(gap[1], (rods[1]->Matrix().TimesPoint(top) - rods[0]->Matrix().TimesPoint(bottom)).Length());
    across = std::min(across, rods[1]->WorldPosition().x);
  }
  EXPECT_LT(gap[0], 0.003f);
  EXPECT_LT(gap[1], 0.02f);
  EXPECT_LT(across, -0.5f) << "the chain swings to the other side";
}

TEST_F(BallRopeTest, AKickedBallStaysInItsConeAndTwistsNoFurtherThanItsRange) {
  for (float length : {1.0f, 2.0f, 4.0f}) {
    SCOPED_TRACE(length);
    Rope rope = Hang(length, 0);
    // The cone about the pin (from the ball up to the pivot); the twist in radians.
    SetBallJointLimits(rope.joint.get(), 15, -0.5f, 0.5f);
    const float kick[3] = {3, 0, 0}, spin[3] = {0, 360, 0};  // m/s, degrees per second
    rope.bob->SetVelocity(kick, 1);
    rope.bob->SetOmega(spin, 1);
    float widest = 0, twist = 0;
    for (int i = 0; i < 240; ++i) {
      UpdateWorld(1);
      const Vec3f arm = rope.bob->WorldPosition() - kPivot;
      widest = std::max(widest, Degrees(std::acos(-arm.y / arm.Length())));
      const Vec3f i_axis = rope.bob->Matrix().I();
      twist = std::max(twist, std::fabs(std::atan2(-i_axis.z, i_axis.x)));
    }
    EXPECT_LT(widest, 16);
    EXPECT_GT(widest, 14) << "it reached the cone";
    EXPECT_LT(twist, 0.5f + 0.02f);
    EXPECT_GT(twist, 0.4f) << "radians, not degrees";
    rope.joint->Free();
  }
}

TEST_F(JointCommandsTest, AFixedJointHoldsAndGivesWithLowerStiffness) {
  float drift[2];
  for (int i = 0; i < 2; ++i) {
    Ref<TBody> wall = Box({0.5f, 0.5f, 0.5f}, {0, 10, 0}, 0);
    Ref<TBody> arm = Box({2, 0.2f, 0.2f}, {1.25f, 10, 0}, 2);  // held out sideways: gravity turns it
    Ref<TJointFixed> joint = CreateJointFixed(wall.get(), arm.get(), nullptr);
    ASSERT_TRUE(joint);
    if (i == 1) joint->SetStiffness(0.5f);
    Steps(120);
    drift[i] = (arm->WorldPosition() - Vec3f{1.25f, 10, 0}).Length();
    wall->Free();
    arm->Free();
  }
  EXPECT_LT(drift[0], 0.01f);
  EXPECT_GT(drift[1], 2 * drift[0]);
}

TEST_F(JointCommandsTest, FreeingTwiceAndFreeingABodyLeaveNothingBehind) {
  Ref<TBody> a = Box({1, 1, 1}, {0, 10, 0}, 0);
  Ref<TBody> b = Box({1, 1, 1}, {0, 8, 0}, 1);
  Ref<TJoint> ball = CreateJointBall(a.get(), b.get(), nullptr, nullptr);
  Ref<TJointFixed> fixed = CreateJointFixed(a.get(), b.get(), nullptr);
  ASSERT_TRUE(ball && fixed);
  EXPECT_EQ(a->joints->Count(), 2);
  FreeJoint(ball.get());
  FreeJoint(ball.get());
  EXPECT_EQ(ball->NewtonJoint, nullptr);
  EXPECT_FALSE(ball->parent);
  EXPECT_EQ(a->joints->Count(), 1);
  EXPECT_EQ(b->joints->Count(), 1);
  // The child goes: the fixed joint goes with it, from both lists.
  b->Free();
  EXPECT_EQ(fixed->NewtonJoint, nullptr);
  EXPECT_FALSE(fixed->child);
  EXPECT_EQ(a->joints->Count(), 0);
  Steps(10);
}

TEST_F(JointCommandsTest, NoJointOfBodiesThatCannotBeJoined) {
  Ref<TBody> a = Box({1, 1, 1}, {0, 10, 0}, 0);
  Ref<TBody> b = Box({1, 1, 1}, {0, 8, 0}, 1);
  Ref<TBody> shapeless = New<TBody>();
  Ref<TVec3> nan = V({NAN, 0, 0});
  EXPECT_FALSE(CreateJointBall(a.get(), a.get(), nullptr, nullptr)) << "one body twice";
  EXPECT_THROW(CreateJointHinge(a.get(), b.get(), nan.get(), nullptr), ScriptError) << "a pivot that is no number";
  EXPECT_THROW(CreateJointSlider(a.get(), b.get(), nullptr, nan.get()), ScriptError) << "a pin that is no number";
  EXPECT_EQ(a->JointList().Count(), 0);
  EXPECT_FALSE(CreateJointFixed(a.get(), shapeless.get(), nullptr)) << "a body without a library body";
  Ref<TWorld> here = world;
  Ref<TWorld> other = CreateWorld();
  Ref<TBody> elsewhere = Box({1, 1, 1}, {0, 8, 0}, 1);
  EXPECT_FALSE(CreateJointBall(a.get(), elsewhere.get(), nullptr, nullptr)) << "bodies of two worlds";
  other->Free();
  SetWorld(here.get());
  // A Null child is the world: the body hangs in place.
  Ref<TJoint> toWorld = CreateJointBall(b.get(), nullptr, nullptr, nullptr);
  ASSERT_TRUE(toWorld);
  Steps(30);
  test::ExpectNear(b->WorldPosition(), {0, 8, 0}, 0.02f);
  // Limits that are no numbers are refused and a limit command of another kind does
  // nothing: the cone set first still stops the body's up axis as it is spun over.
  SetBallJointLimits(toWorld.get(), 30, -0.5f, 0.5f);
  EXPECT_THROW(SetBallJointLimits(toWorld.get(), NAN, 0, 1), ScriptError);
  SetHingeJointLimits(toWorld.get(), -5, 5);
  const float spin[3] = {0, 0, 300};  // degrees per second
  b->SetOmega(spin, 1);
  float widest = 0;
  for (int i = 0; i < 60; ++i) {
    UpdateWorld(1);
    widest = std::max(widest, Degrees(std::acos(std::clamp(b->Matrix().J().y, -1.0f, 1.0f))));
  }
  EXPECT_LT(widest, 40);
  EXPECT_GT(widest, 25);
  test::ExpectNear(b->WorldPosition(), {0, 8, 0}, 0.05f);
  // A freed body is a script error.
  b->Free();
  EXPECT_THROW(CreateJointFixed(a.get(), b.get(), nullptr), ScriptError);
}

TEST_F(JointCommandsTest, WithoutTheJointLibraryOnlyTheLibrarysOwnJointsAreMade) {
  UnloadJointLibrary();
  SetJointLibraryPath("/nonexistent/libghphysics.so");
  Ref<TBody> a = Box({1, 1, 1}, {0, 10, 0}, 0);
  Ref<TBody> b = Box({1, 1, 1}, {0, 8, 0}, 1);
  const int attempts = JointLibraryLoadAttempts();
  EXPECT_FALSE(CreateJointBall(a.get(), b.get(), nullptr, nullptr));
  EXPECT_FALSE(CreateJointHinge(a.get(), b.get(), nullptr, nullptr));
  EXPECT_FALSE(CreateJointSlider(a.get(), b.get(), nullptr, nullptr));
  EXPECT_EQ(JointLibraryLoadAttempts(), attempts + 1) << "the load is never tried again";
  EXPECT_TRUE(CreateJointFixed(a.get(), b.get(), nullptr));
  UnloadJointLibrary();
  SetJointLibraryPath(std::string(GH_APP_DIR) + "/libghphysics.so");
}

}  // namespace
}  // namespace gh
