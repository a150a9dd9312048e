// Contacts between bodies as the collision-type table, the pair filters and the contact
// hooks decide them, and the collision events the world update dispatches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "math/tvec.h"
#include "physics/body.h"
#include "physics/body_commands.h"
#include "physics/collision_events.h"
#include "physics/collision_types.h"
#include "physics/world_creation.h"
#include "scene/world_commands.h"
#include "tests/scene/scene_fixtures.h"

namespace gh {
namespace {

// Each record holds one collision callback: the entity receiving it, the other entity and the
// contact normal's value.
struct Event {
  TEntity* self;
  TEntity* other;
  Vec3f normal;
};
// This log is shared by every test. SetUp clears it, and tests clear it again before counting.
// RecordEvent appends to it.
std::vector<Event> events;

// Only the two entities and the normal are kept. The other vector arguments and the float are
// ignored. It returns 0.
int RecordEvent(TEntity* self, TEntity* other, TVec3*, TVec3* normal, TVec3*, float) {
  events.push_back({self, other, normal->Value()});
  return 0;
}

// This logs which entity each filter was asked as. A filter returning 0 keeps the pair from
// colliding, and one returning 1 lets the collision-type table decide.
std::vector<TEntity*> filterCalls;
int RejectingFilter(TEntity* self, TEntity*) {
  filterCalls.push_back(self);
  return 0;
}
int AcceptingFilter(TEntity* self, TEntity*) {
  filterCalls.push_back(self);
  return 1;
}
// This returns 0 for every contact. The test below expects the body to pass through yet still
// report events.
int RemovingContactHook(void*, TEntity*, TEntity*, TVec3*, TVec3*) { return 0; }

class Contacts : public test::SceneTest {
protected:
  void SetUp() override {
    test::SceneTest::SetUp();
    // ClearCollisions resets the collision-type table, so each test declares its own responses.
    ClearCollisions();
    events.clear();
    filterCalls.clear();
    // The floor is 1 thick with its centre at -0.5, so its top is y = 0. It gets no mass. The box
    // is 1 high with its centre at 0.6, so it starts 0.1 above the floor.
    floor = CreateBodyBox(40, 1, 40, nullptr);
    floor->SetPositionf(0, -0.5f, 0, 1);
    floor->collisiontype = 1;
    box = CreateBodyBox(1, 1, 1, nullptr);
    box->SetPositionf(0, 0.6f, 0, 1);
    box->collisiontype = 2;
    box->SetMass(1);
  }
  void TearDown() override {
    ClearCollisions();
    test::SceneTest::TearDown();
  }
  // Where the box's bottom is after a second of updates.
  float BottomAfterASecond() {
    // This runs 60 updates of UpdateWorld(1). The box's centre minus its half height gives its
    // bottom, which is about 0 when it rests on the floor.
    for (int i = 0; i < 60; ++i) UpdateWorld(1);
    return box->WorldPosition().y - 0.5f;
  }
  Ref<TBody> floor, box;
};

TEST_F(Contacts, OnlyTypesDeclaredToRespondCollide) {
  EXPECT_LT(BottomAfterASecond(), -1) << "a fresh table lets the box fall through";
  box->SetPositionf(0, 0.6f, 0, 1);
  // The types are given box-first here. Later tests give them floor-first, as (1, 2, ...).
  Collisions(2, 1, 1);
  EXPECT_NEAR(BottomAfterASecond(), 0, 0.02f);
}

TEST_F(Contacts, TheCollisionCallbackGetsBothEntitiesForEveryContactOfTheUpdate) {
  Collisions(1, 2, 1);
  box->SetCallback(AsEntityCallback(RecordEvent), kCollisionCallback);
  for (int i = 0; i < 30; ++i) UpdateWorld(1);
  ASSERT_FALSE(events.empty());
  for (const Event& e : events) {
    EXPECT_EQ(e.self, box.get());
    EXPECT_EQ(e.other, floor.get());
    // Only the magnitude is checked, because the floor is level and the sign of the normal is not
    // tested.
    EXPECT_NEAR(std::fabs(e.normal.y), 1, 1e-3f);
  }
  // Both entities want events: each contact gives one to each, itself the receiver.
  floor->SetCallback(AsEntityCallback(RecordEvent), kCollisionCallback);
  events.clear();
  UpdateWorld(1);
  int boxEvents = 0, floorEvents = 0;
  for (const Event& e : events) {
    if (e.self == box.get() && e.other == floor.get()) ++boxEvents;
    if (e.self == floor.get() && e.other == box.get()) ++floorEvents;
  }
  EXPECT_GT(boxEvents, 0);
  EXPECT_EQ(boxEvents, floorEvents);
  // This equality leaves no room for events other than box/floor pairs.
  EXPECT_EQ(boxEvents + floorEvents, static_cast<int>(events.size()));
}

TEST_F(Contacts, ResponseTwoAndRemovedContactsPassThroughButStillReport) {
  box->SetCallback(AsEntityCallback(RecordEvent), kCollisionCallback);
  // Response 2 lets the pair report events but not stop each other.
  Collisions(1, 2, 2);
  EXPECT_LT(BottomAfterASecond(), -1);
  EXPECT_FALSE(events.empty());

  events.clear();
  box->SetPositionf(0, 0.6f, 0, 1);
  Collisions(1, 2, 1);
  // The table says to collide, yet the hook drops every contact.
  box->ContactProcessCallback = RemovingContactHook;
  EXPECT_LT(BottomAfterASecond(), -1);
  EXPECT_FALSE(events.empty());
}

TEST_F(Contacts, HiddenEntitiesHaveNoContactsAndNoEvents) {
  Collisions(1, 2, 1);
  box->SetCallback(AsEntityCallback(RecordEvent), kCollisionCallback);
  floor->Hide();
  for (int i = 0; i < 30; ++i) UpdateWorld(1);
  EXPECT_TRUE(events.empty());
  // A y below 0 means the box's centre has sunk below the floor's top.
  EXPECT_LT(box->WorldPosition().y, 0);
  floor->Show();
  box->SetPositionf(0, 0.6f, 0, 1);
  EXPECT_NEAR(BottomAfterASecond(), 0, 0.02f);
  EXPECT_FALSE(events.empty());
}

TEST_F(Contacts, AFilterThatRejectsSkipsThePairAndTheSecondFilter) {
  Collisions(1, 2, 1);
  box->SetCallback(AsEntityCallback(RejectingFilter), 101);
  floor->SetCallback(AsEntityCallback(RejectingFilter), 101);
  EXPECT_LT(BottomAfterASecond(), -1);
  // Whichever entity the library names first rejects, and the other is never asked.
  ASSERT_FALSE(filterCalls.empty());
  // Every logged call names one entity, so the second filter never ran.
  for (TEntity* e : filterCalls) EXPECT_EQ(e, filterCalls[0]);
  // A filter that accepts leaves the decision to the table.
  filterCalls.clear();
  box->SetPositionf(0, 0.6f, 0, 1);
  box->SetCallback(AsEntityCallback(AcceptingFilter), 101);
  floor->SetCallback(AsEntityCallback(AcceptingFilter), 101);
  EXPECT_NEAR(BottomAfterASecond(), 0, 0.02f);
  EXPECT_FALSE(filterCalls.empty());
}

// Friction products of the two bodies: a contact that slides takes the kinetic one, a
// contact at rest the static one. The slab is flat enough not to tip over.
TEST_F(Contacts, ASlidingContactTakesTheKineticFrictionAndARestingOneTheStatic) {
  Collisions(1, 2, 1);
  floor->Free();
  box->Free();
  struct Case {
    float staticFriction, kineticFriction;
    float slope;     // degrees, about z
    float speed;     // m/s along the ground at the start
    float expected;  // how far the slab goes, m
  };
  const float g = 9.81f;
  // Each expected distance is v² / (2 μ g) with the kinetic μ. For example, 100 / (2 · 1 · 9.81) ≈
  // 5.10 m, and 16 / (2 · 0.8 · 9.81) ≈ 1.02 m. On the 30° slope, a static μ of 0.8 exceeds tan
  // 30° ≈ 0.577, so the slab stays put.
  for (const Case& c : {Case{0.1f, 1, 0, 10, 100 / (2 * 1 * g)}, Case{1, 0.1f, 0, 10, 100 / (2 * 0.1f * g)},
                        Case{0.8f, 0.1f, 30, 0, 0}, Case{0.3f, 0.8f, 0, 4, 16 / (2 * 0.8f * g)}}) {
    SCOPED_TRACE(testing::Message() << c.staticFriction << " " << c.kineticFriction << " " << c.slope);
    Ref<TBody> ground = CreateBodyBox(200, 1, 10, nullptr);
    ground->SetRotationf(0, 0, c.slope, 1);
    ground->collisiontype = 1;
    ground->SetFriction(1, 1);  // the products are the slab's own values
    const float a = c.slope * float(M_PI) / 180;
    const Vec3f up{-std::sin(a), std::cos(a), 0}, along{std::cos(a), std::sin(a), 0};
    // The ground's centre lies half its thickness below the origin along up, so its top passes
    // through the origin. The slab's centre is 0.1 along up, which is half its 0.2 height.
    ground->SetPositionf(-up.x * 0.5f, -up.y * 0.5f, 0, 1);
    Ref<TBody> slab = CreateBodyBox(1, 0.2f, 1, nullptr);
    slab->SetPositionf(up.x * 0.1f, up.y * 0.1f, 0, 1);
    slab->SetRotationf(0, 0, c.slope, 1);
    slab->collisiontype = 2;
    slab->SetMass(1);
    slab->SetFriction(c.staticFriction, c.kineticFriction);
    // The slab settles before its start point is taken.
    for (int i = 0; i < 30; ++i) UpdateWorld(1);
    const Vec3f start = slab->WorldPosition();
    const Vec3f v = along * c.speed;
    slab->SetVelocity(&v.x, 1);
    for (int i = 0; i < 900; ++i) UpdateWorld(1);
    // The tolerance is 5 cm plus 5%; for 5.10 m that is about 0.31 m.
    EXPECT_NEAR((slab->WorldPosition() - start).Dot(along), c.expected, 0.05f + 0.05f * c.expected);
    EXPECT_NEAR(slab->GetVelocity(1)->Value().Length(), 0, 0.02f);
    slab->Free();
    ground->Free();
  }
}

// Upright shapes dropped flat onto the floor land on their base and stay standing.
TEST_F(Contacts, UprightShapesDroppedOnTheirBaseStayStanding) {
  Collisions(1, 2, 1);
  box->Free();
  struct Case {
    const char* name;
    Ref<TBody> body;
  };
  for (const Case& c :
       {Case{"box", CreateBodyBox(1, 2, 1, nullptr)}, Case{"cylinder", CreateBodyCylinder(0.5f, 2, nullptr)}}) {
    SCOPED_TRACE(c.name);
    c.body->SetPositionf(0, 2, 0, 1);
    c.body->collisiontype = 2;
    c.body->SetMass(1);
    for (int i = 0; i < 180; ++i) UpdateWorld(1);
    EXPECT_NEAR(c.body->WorldPosition().y, 1, 0.02f);
    // The J row staying near +y means the shape is still standing.
    EXPECT_GT(c.body->Matrix().J().y, 0.999f);
    c.body->Free();
  }
}

TEST(CollisionEvents, ASlotHoldsAThousandEventsAndDropsTheRest) {
  Ref<TWorld> world = CreateWorld();
  ASSERT_TRUE(world);
  Ref<TBody> a = CreateBodyPivot(nullptr);
  const float zero[3] = {0, 0, 0};
  int stored = 0;
  // RecordCollisionEvent returns 1 for each event stored. One extra attempt past
  // MaxCollisionEvents must return 0.
  for (int i = 0; i < MaxCollisionEvents + 1; ++i)
    stored += RecordCollisionEvent(0, a.get(), a.get(), zero, zero, zero, 0);
  EXPECT_EQ(stored, MaxCollisionEvents);
  EXPECT_EQ(RecordCollisionEvent(8, a.get(), a.get(), zero, zero, zero, 0), 0) << "no slot 8";
  events.clear();
  a->SetCallback(AsEntityCallback(RecordEvent), kCollisionCallback);
  // The update hands every stored event to the callback and empties slot 0.
  UpdateWorld(0);
  EXPECT_EQ(static_cast<int>(events.size()), MaxCollisionEvents);
  EXPECT_EQ(collisioncount[0], 0);
  EXPECT_FALSE(collisionentities[0][0][0]);
  world->Free();
  // This clears currentworld so that nothing later sees the freed world.
  currentworld = nullptr;
}

}  // namespace
}  // namespace gh
