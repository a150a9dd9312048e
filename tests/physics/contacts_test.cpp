// Resting contact on every kind of ground, the pair filter, the contacts callback with
// its per-contact materials and reads, and contact removal.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "physics_test_support.h"

namespace gh::test {
namespace {

// The callbacks are plain functions: they reach the test through these.
struct Probe {
  static inline std::function<int(const TNewtonBody*, const TNewtonBody*)> filter;
  static inline std::function<void(const TNewtonJoint*, void*, TNewtonMaterial*)> contact;
  static inline int filterCalls = 0, contactCalls = 0;

  static int Filter(const TNewtonMaterial*, const TNewtonBody* a, const TNewtonBody* b, int thread) {
    EXPECT_EQ(thread, 0);
    ++filterCalls;
    return filter ? filter(a, b) : 1;
  }
  static int Contacts(const TNewtonJoint* joint, float, int) {
    for (void* c = NewtonContactJointGetFirstContact(joint); c;) {
      void* next = NewtonContactJointGetNextContact(joint, c);
      ++contactCalls;
      if (contact) contact(joint, c, NewtonContactGetMaterial(c));
      c = next;
    }
    return 1;
  }
};

class ContactsTest : public PhysicsTest {
protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    Probe::filter = nullptr;
    Probe::contact = nullptr;
    Probe::filterCalls = Probe::contactCalls = 0;
    NewtonMaterialSetCollisionCallback(world, 0, 0, nullptr, Probe::Filter, Probe::Contacts);
  }

  TNewtonBody* Ground() { return MakeBox(40, 1, 40, Mat::At(0, -0.5f, 0), 0); }

  // A 20 x 20 square at y = 0, two triangles with attributes 7 and 8.
  TNewtonBody* TreeGround() {
    TNewtonCollision* tree = NewtonCreateTreeCollision(world, 0);
    NewtonTreeCollisionBeginBuild(tree);
    const float a[9] = {-10, 0, -10, -10, 0, 10, 10, 0, 10};
    const float b[9] = {-10, 0, -10, 10, 0, 10, 10, 0, -10};
    NewtonTreeCollisionAddFace(tree, 3, a, 12, 7);
    NewtonTreeCollisionAddFace(tree, 3, b, 12, 8);
    NewtonTreeCollisionEndBuild(tree, 0);
    return MakeBody(tree, Mat(), 0);
  }

  // 21 x 21 samples, 1 m apart, all at 1 m, placed so that the surface is y = 0 over
  // x, z in -10..10. Cell attributes 255, except `hidden` cells set to 0. As the terrain
  // does, the first sample is high at creation (fixing the bounds) and lowered after.
  TNewtonBody* FieldGround(std::vector<int> hidden = {}) {
    std::vector<unsigned short> samples(21 * 21, 100);
    std::vector<unsigned char> attributes(21 * 21, 255);
    samples[0] = 1000;
    for (int cell : hidden) attributes[cell] = 0;
    TNewtonCollision* field = NewtonCreateHeightFieldCollision(world, 21, 21, 0, samples.data(), attributes.data(),
                                                               1.0f, 0.01f, 0);
    NewtonCollisionInfo info;
    NewtonCollisionGetInfo(field, &info);
    info.heightField.elevation[0] = 100;
    return MakeBody(field, Mat::At(-10, -1, -10), 0);
  }
};

TEST_F(ContactsTest, BoxComesToRestOnEveryKindOfGround) {
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    TNewtonBody* ground = kind == 0 ? Ground() : kind == 1 ? TreeGround() : FieldGround();
    TNewtonBody* box = MakeBox(1, 1, 1, Mat::Yaw(20, 0.3f, 1.5f, 0.2f), 1);
    Step(240);
    EXPECT_NEAR(MatrixOf(box).y(), 0.5f, 0.03);
    EXPECT_NEAR(VelocityOf(box).y(), 0, 0.05);
    NewtonDestroyBody(world, box);
    NewtonDestroyBody(world, ground);
  }
}

TEST_F(ContactsTest, HeightFieldEditsInPlaceReachTheNextStep) {
  TNewtonBody* ground = FieldGround();
  TNewtonBody* box = MakeBox(1, 1, 1, Mat::At(0.5f, 1, 0.5f), 1);
  NewtonBodySetAutoSleep(box, 0);
  Step(120);
  ASSERT_NEAR(MatrixOf(box).y(), 0.5f, 0.03);
  // Raise the samples around the box by 0.3 m through the collision's own array.
  NewtonCollisionInfo info;
  NewtonCollisionGetInfo(NewtonBodyGetCollision(ground), &info);
  ASSERT_EQ(info.kind, kNewtonHeightField);
  for (int z = 7; z <= 14; ++z) {
    for (int x = 7; x <= 14; ++x) info.heightField.elevation[z * 21 + x] = 130;
  }
  Step(120);
  EXPECT_NEAR(MatrixOf(box).y(), 0.8f, 0.05);
}

TEST_F(ContactsTest, PairFilterRunsEveryStepAndARejectedPairLeavesNoContact) {
  Ground();
  TNewtonBody* box = MakeBox(1, 1, 1, Mat::At(0, 0.5f, 0), 1);
  NewtonBodySetAutoSleep(box, 0);
  Step(60);
  ASSERT_NEAR(MatrixOf(box).y(), 0.5f, 0.02);
  Probe::filterCalls = 0;
  Step(10);
  EXPECT_EQ(Probe::filterCalls, 10);
  // Rejected from now on: the box must fall, not be held by last step's contacts.
  Probe::filter = [](const TNewtonBody*, const TNewtonBody*) { return 0; };
  Probe::contactCalls = 0;
  Step(30);
  EXPECT_LT(MatrixOf(box).y(), -0.5f);
  EXPECT_EQ(Probe::contactCalls, 0);
}

TEST_F(ContactsTest, RemovedContactsPushNothingButAreReportedEveryStep) {
  Ground();
  TNewtonBody* box = MakeBox(1, 1, 1, Mat::At(0, 0.6f, 0), 1);
  NewtonBodySetLinearDamping(box, 0);
  std::vector<int> perStep;
  Probe::contact = [](const TNewtonJoint* joint, void* c, TNewtonMaterial*) {
    NewtonContactJointRemoveContact(joint, c);
  };
  for (int i = 0; i < 40; ++i) {
    Probe::contactCalls = 0;
    Step();
    perStep.push_back(Probe::contactCalls);
  }
  // Falling through the ground as if it were not there.
  EXPECT_NEAR(MatrixOf(box).y(), 0.6 + kGravity * double(kStep) * kStep * 40 * 41 / 2, 1e-3);
  int stepsWithContacts = 0;
  for (int n : perStep) stepsWithContacts += n > 0;
  EXPECT_GE(stepsWithContacts, 5);
}

TEST_F(ContactsTest, ContactReadsPositionNormalSpeedForceAndAttribute) {
  TNewtonBody* ground = TreeGround();
  TNewtonBody* box = MakeBox(1, 1, 1, Mat::At(2, 0.8f, -3), 1);
  struct Seen {
    float minSpeed = 0;
    float restingForceY = 0;
    std::vector<int> attributes;
    bool normalsTowardBody0 = true;
    float positionY = 1;
  };
  static Seen seen;
  seen = Seen();
  static const TNewtonBody* resting;
  resting = box;
  Probe::contact = [](const TNewtonJoint* joint, void*, TNewtonMaterial* m) {
    float p[3], n[3], f[3];
    NewtonMaterialGetContactPositionAndNormal(m, p, n);
    NewtonMaterialGetContactForce(m, f);
    seen.minSpeed = std::min(seen.minSpeed, NewtonMaterialGetContactNormalSpeed(m));
    seen.attributes.push_back(NewtonMaterialGetContactFaceAttribute(m));
    seen.positionY = p[1];
    // From body1 toward body0.
    const float sign = NewtonJointGetBody0(joint) == resting ? 1.0f : -1.0f;
    if (n[1] * sign < 0.99f) seen.normalsTowardBody0 = false;
    seen.restingForceY += f[1] * sign;
  };
  Step(120);
  EXPECT_LT(seen.minSpeed, -0.5f);  // approaching when it landed
  EXPECT_TRUE(seen.normalsTowardBody0);
  EXPECT_NEAR(seen.positionY, 0, 0.05);
  for (int a : seen.attributes) EXPECT_TRUE(a == 7 || a == 8) << a;
  // The contact forces of the last step carry the box's weight.
  seen.restingForceY = 0;
  Step();
  EXPECT_NEAR(seen.restingForceY, -kGravity, -kGravity * 0.2f);
  (void)ground;
}

TEST_F(ContactsTest, ACylinderLyingOnItsSideTouchesAtBothEndsOnTheLineUnderItsAxis) {
  // Its side meets the floor along a line: points at both ends of it, straight under the
  // axis, pushing straight up across it. A point beside the line, or a normal a hair
  // askew across it, rolls it away; one end alone tips and yaws it.
  struct Lying {
    const char* name;
    float radius, length;
  };
  const Lying cases[] = {{"log", 0.05f, 0.3f}, {"wheel", 0.4f, 0.3f}, {"pole", 0.05f, 3}};
  Ground();
  struct Seen {
    float lowX = INFINITY, highX = -INFINITY, farthestAcross = 0, mostTiltAcross = 0;
  };
  static Seen seen;
  static const TNewtonBody* lying;
  Probe::contact = [](const TNewtonJoint* joint, void*, TNewtonMaterial* m) {
    float p[3], n[3];
    NewtonMaterialGetContactPositionAndNormal(m, p, n);
    // Along its length and across it, from its centre.
    const Mat at = MatrixOf(lying);
    const float length[3] = {at.m[0], at.m[1], at.m[2]}, d[3] = {p[0] - at.x(), p[1] - at.y(), p[2] - at.z()};
    const float acrossLength = std::hypot(length[0], length[2]),
                across[3] = {-length[2] / acrossLength, 0, length[0] / acrossLength};
    const float along = d[0] * length[0] + d[1] * length[1] + d[2] * length[2];
    seen.lowX = std::min(seen.lowX, along);
    seen.highX = std::max(seen.highX, along);
    seen.farthestAcross = std::max(seen.farthestAcross, std::abs(d[0] * across[0] + d[2] * across[2]));
    seen.mostTiltAcross = std::max(seen.mostTiltAcross, std::abs(n[0] * across[0] + n[2] * across[2]));
    (void)joint;
  };
  for (const Lying& c : cases) {
    SCOPED_TRACE(c.name);
    // The cylinder's length along x.
    TNewtonBody* body = MakeBody(NewtonCreateCylinder(world, c.radius, c.length, 0, nullptr), Mat::At(0, c.radius, 0),
                                 1);
    lying = body;
    Step(119);
    seen = Seen();
    Step();
    // The ends, where the rim's rounding lets the floor in.
    const float half = c.length / 2;
    EXPECT_LT(seen.lowX, -half / 2);
    EXPECT_GT(seen.highX, half / 2);
    EXPECT_NEAR(seen.lowX, -seen.highX, 0.01f * half);
    EXPECT_LT(seen.farthestAcross, 1e-4f);
    EXPECT_LT(seen.mostTiltAcross, 3e-4f);
    const Mat at = MatrixOf(body);
    EXPECT_LT(std::hypot(at.x(), at.y() - c.radius, at.z()), 0.001f) << "it lay still";
    NewtonDestroyBody(world, body);
  }
}

TEST_F(ContactsTest, HiddenHeightFieldCellReportsAttributeZero) {
  // Cell (10, 10) holds the point (0.5, 0.5) of the surface.
  FieldGround({10 * 21 + 10});
  MakeBox(0.5f, 0.5f, 0.5f, Mat::At(0.5f, 0.3f, 0.5f), 1);
  static std::vector<int> attributes;
  attributes.clear();
  Probe::contact = [](const TNewtonJoint*, void*, TNewtonMaterial* m) {
    attributes.push_back(NewtonMaterialGetContactFaceAttribute(m));
  };
  Step(30);
  ASSERT_FALSE(attributes.empty());
  for (int a : attributes) EXPECT_EQ(a, 0);
}

TEST_F(ContactsTest, ElasticityGivesABounce) {
  float peaks[2];
  for (int i = 0; i < 2; ++i) {
    static float restitution;
    restitution = i == 0 ? 0.0f : 0.81f;
    Probe::contact = [](const TNewtonJoint*, void*, TNewtonMaterial* m) {
      NewtonMaterialSetContactElasticity(m, restitution);
    };
    TNewtonBody* ground = Ground();
    TNewtonBody* box = MakeBox(1, 1, 1, Mat::At(0, 3, 0), 1);
    // Until it lands (its centre half a metre over the ground), then its highest after.
    for (int s = 0; s < 120 && MatrixOf(box).y() > 0.52f; ++s) Step();
    ASSERT_LE(MatrixOf(box).y(), 0.52f);
    float peak = MatrixOf(box).y();
    for (int s = 0; s < 60; ++s) {
      Step();
      peak = std::max(peak, MatrixOf(box).y());
    }
    peaks[i] = peak - 0.5f;
    NewtonDestroyBody(world, box);
    NewtonDestroyBody(world, ground);
  }
  EXPECT_LT(peaks[0], 0.1f);
  EXPECT_GT(peaks[1], 0.8f);
}

TEST_F(ContactsTest, FrictionHoldsABoxOnASlopeOnlyWhenHighEnough) {
  float travelled[2];
  for (int i = 0; i < 2; ++i) {
    static float friction;
    friction = i == 0 ? 0.3f : 0.9f;  // tan 30 = 0.577
    Probe::contact = [](const TNewtonJoint*, void*, TNewtonMaterial* m) {
      NewtonMaterialSetContactFrictionCoef(m, friction, friction, 0);
      NewtonMaterialSetContactFrictionCoef(m, friction, friction, 1);
    };
    // The slope's up is (-sin 30, cos 30, 0); its top face passes through the origin.
    TNewtonBody* slope = MakeBox(20, 1, 20, Mat::Roll(30, 0.25f, -0.433f, 0), 0);
    Mat at = Mat::Roll(30, -0.25f, 0.433f, 0);
    TNewtonBody* box = MakeBox(1, 1, 1, at, 1);
    Step(120);
    const Mat m = MatrixOf(box);
    travelled[i] = std::hypot(m.x() - at.x(), m.y() - at.y());
    NewtonDestroyBody(world, box);
    NewtonDestroyBody(world, slope);
  }
  EXPECT_GT(travelled[0], 1.0f);
  EXPECT_LT(travelled[1], 0.05f);
}

}  // namespace
}  // namespace gh::test
