// Bodies in bulk and pair records: the library steps bodies whose callbacks it was told
// to take in bulk, and judges the pairs of bodies described by pair records, exactly as
// the callbacks one by one would; motion records say what the queries say; the count of
// body changes moves with the calls that place or push a body, and not with the others.
// (tests/physics/world_update_paths_test.cpp holds the engine's own use of them to the
// same standard.)
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "physics_test_support.h"

namespace gh::test {
namespace {

using BulkStepTest = PhysicsTest;

// The callbacks one body at a time: gravity in, poses out in the order they come.
std::vector<std::pair<const TNewtonBody*, Mat>> poses;
void RecordPose(const TNewtonBody* body, const float* matrix, int) {
  Mat m;
  std::memcpy(m.m, matrix, sizeof m.m);
  poses.push_back({body, m});
}

// The same in bulk; each motion record is also checked against the queries.
void GravityInBulk(const TNewtonWorld*, NewtonBodyForceRecord* records, int count, float, int) {
  for (int i = 0; i < count; ++i) {
    float mass, ix, iy, iz;
    NewtonBodyGetMassMatrix(records[i].body, &mass, &ix, &iy, &iz);
    records[i].force[0] = records[i].force[2] = 0;
    records[i].force[1] = mass * kGravity;
    records[i].add = 1;
  }
}
void PosesInBulk(const TNewtonWorld*, const NewtonBodyMotionRecord* records, int count, int thread) {
  for (int i = 0; i < count; ++i) {
    const NewtonBodyMotionRecord& r = records[i];
    RecordPose(r.body, r.matrix, thread);
    Mat m;
    Vec lo, hi, v, w;
    NewtonBodyGetMatrix(r.body, m.m);
    NewtonBodyGetAABB(r.body, lo.v, hi.v);
    NewtonBodyGetVelocity(r.body, v.v);
    NewtonBodyGetOmega(r.body, w.v);
    EXPECT_EQ(std::memcmp(m.m, r.matrix, sizeof m.m), 0);
    EXPECT_EQ(std::memcmp(lo.v, r.boxMin, sizeof lo.v), 0);
    EXPECT_EQ(std::memcmp(hi.v, r.boxMax, sizeof hi.v), 0);
    EXPECT_EQ(std::memcmp(v.v, r.velocity, sizeof v.v), 0);
    EXPECT_EQ(std::memcmp(w.v, r.omega, sizeof w.v), 0);
  }
}

// A pile of turned boxes falling onto a floor, one frozen, one with a centre of mass off
// its origin; the poses of 90 steps.
std::vector<std::pair<int, Mat>> StepPile(TNewtonWorld* world, const std::function<TNewtonBody*(int)>& make) {
  std::vector<TNewtonBody*> bodies;
  for (int i = 0; i < 24; ++i) bodies.push_back(make(i));
  NewtonBodySetFreezeState(bodies[5], 1);
  const float com[3] = {0.2f, 0, 0.1f};
  NewtonBodySetCentreOfMass(bodies[7], com);
  poses.clear();
  for (int s = 0; s < 90; ++s) NewtonUpdate(world, kStep);
  std::vector<std::pair<int, Mat>> out;
  for (const auto& [body, m] : poses)
    out.push_back({int(std::find(bodies.begin(), bodies.end(), body) - bodies.begin()), m});
  return out;
}

TEST_F(BulkStepTest, BodiesInBulkMoveAsWithTheirOwnCallbacksAndInTheSameOrder) {
  auto pile = [&](bool bulk) {
    if (bulk) NewtonWorldSetBulkCallbacks(world, GravityCallback, GravityInBulk, RecordPose, PosesInBulk);
    MakeBox(30, 1, 30, Mat::At(0, -0.5f, 0), 0);
    return StepPile(world, [&](int i) {
      TNewtonBody* b = MakeBox(1, 1, 1, Mat::Yaw(float(i * 17), float(i % 5) - 2, 1 + float(i / 5), 0), 1);
      NewtonBodySetTransformCallback(b, RecordPose);
      return b;
    });
  };
  const auto own = pile(false);
  NewtonDestroy(world);
  world = NewtonCreate();
  const auto bulk = pile(true);
  ASSERT_EQ(own.size(), bulk.size());
  for (size_t i = 0; i < own.size(); ++i) {
    ASSERT_EQ(own[i].first, bulk[i].first) << "call " << i;
    ASSERT_EQ(std::memcmp(own[i].second.m, bulk[i].second.m, sizeof(Mat::m)), 0) << "call " << i;
  }
  EXPECT_GT(own.size(), 24u * 60);
}

TEST_F(BulkStepTest, ARecordAddsWhatItAsksForAndOtherCallbacksStillComeOneByOne) {
  static int ownCalls;
  ownCalls = 0;
  NewtonWorldSetBulkCallbacks(
      world, GravityCallback,
      [](const TNewtonWorld*, NewtonBodyForceRecord* r, int count, float, int) {
        ASSERT_EQ(count, 3);
        // Torque only; a force that is no number adds nothing; nothing at all.
        r[0].torque[1] = 2, r[0].add = 2;
        r[1].force[1] = std::nanf(""), r[1].add = 1;
        r[2].force[1] = 100, r[2].add = 0;
      },
      RecordPose, PosesInBulk);
  TNewtonBody* spun = MakeBox(1, 1, 1, Mat::At(0, 10, 0), 1);
  TNewtonBody* still = MakeBox(1, 1, 1, Mat::At(3, 10, 0), 1);
  TNewtonBody* idle = MakeBox(1, 1, 1, Mat::At(6, 10, 0), 1);
  TNewtonBody* own = MakeBox(1, 1, 1, Mat::At(9, 10, 0), 1);
  NewtonBodySetForceAndTorqueCallback(own, [](const TNewtonBody* b, float dt, int t) {
    ++ownCalls;
    GravityCallback(b, dt, t);
  });
  Step();
  EXPECT_EQ(ownCalls, 1);
  Vec w;
  NewtonBodyGetOmega(spun, w.v);
  EXPECT_GT(w.y(), 0);
  for (TNewtonBody* b : {spun, still, idle}) EXPECT_EQ(VelocityOf(b).y(), 0);
  EXPECT_LT(VelocityOf(own).y(), 0);
}

TEST_F(BulkStepTest, TheCountOfBodyChangesMovesWithCallsThatPlaceOrPushABody) {
  const unsigned* changes = NewtonWorldGetBodyChanges(world);
  ASSERT_NE(changes, nullptr);
  MakeBox(30, 1, 30, Mat::At(0, -0.5f, 0), 0);
  TNewtonBody* box = MakeBox(1, 1, 1, Mat::At(0, 5, 0), 1);
  const float v[3] = {1, 0, 0}, com[3] = {0.1f, 0, 0}, force[3] = {0, 50, 0};
  const struct {
    const char* call;
    std::function<void()> run;
    bool changes;
  } cases[] = {
      {"SetMatrix", [&] { NewtonBodySetMatrix(box, Mat::At(0, 6, 0).m); }, true},
      {"SetVelocity", [&] { NewtonBodySetVelocity(box, v); }, true},
      {"SetOmega", [&] { NewtonBodySetOmega(box, v); }, true},
      {"SetMassMatrix", [&] { NewtonBodySetMassMatrix(box, 2, 1, 1, 1); }, true},
      {"SetCentreOfMass", [&] { NewtonBodySetCentreOfMass(box, com); }, true},
      {"AddForce", [&] { NewtonBodyAddForce(box, force); }, false},
      {"a step", [&] { Step(); }, false},
      {"SetFreezeState", [&] { NewtonBodySetFreezeState(box, 1); }, false},
      {"queries", [&] { (void)MatrixOf(box), (void)VelocityOf(box); }, false},
  };
  for (const auto& c : cases) {
    const unsigned before = *changes;
    c.run();
    EXPECT_EQ(*changes != before, c.changes) << c.call;
  }
}

// Pair records standing for a pair filter and a contacts callback that do what the
// engine's do: a response per pair of types, the products of the two materials.
struct Material {
  int type = 1;
  float elasticity = 0.3f, softness = 0.5f, friction = 0.5f;
  bool own = false;
};
std::vector<Material> materials;
int describes = 0, describeCalls = 0, filters = 0;

const Material& Of(const TNewtonBody* body) {
  return materials[reinterpret_cast<size_t>(NewtonBodyGetUserData(body))];
}
int Response(int a, int b) {
  // 1 with 1 collides, 2 passes through 1, 3 meets nothing.
  if (a == 3 || b == 3) return 0;
  return a == 2 || b == 2 ? 2 : 1;
}
int Filter(const TNewtonMaterial*, const TNewtonBody* a, const TNewtonBody* b, int) {
  ++filters;
  return Response(Of(a).type, Of(b).type);
}
int Contacts(const TNewtonJoint* joint, float, int) {
  const Material& a = Of(NewtonJointGetBody0(joint));
  const Material& b = Of(NewtonJointGetBody1(joint));
  const bool keep = Response(a.type, b.type) != 2;
  for (void* c = NewtonContactJointGetFirstContact(joint); c;) {
    void* next = NewtonContactJointGetNextContact(joint, c);
    TNewtonMaterial* m = NewtonContactGetMaterial(c);
    NewtonMaterialSetContactElasticity(m, a.elasticity * b.elasticity);
    NewtonMaterialSetContactSoftness(m, a.softness * b.softness);
    NewtonMaterialSetContactFrictionCoef(m, a.friction * b.friction, a.friction * b.friction, 0);
    if (!keep) NewtonContactJointRemoveContact(joint, c);
    c = next;
  }
  return 1;
}
void Describe(const TNewtonWorld*, NewtonBodyPairRequest* requests, int count, int) {
  ++describeCalls;
  for (int i = 0; i < count; ++i) {
    ++describes;
    const Material& m = Of(requests[i].body);
    NewtonBodyPairRecord& r = requests[i].record;
    r.own = m.own;
    r.collisionType = m.type;
    r.elasticity = m.elasticity;
    r.softness = m.softness;
    r.staticFriction = r.kineticFriction = m.friction;
  }
}

TEST_F(BulkStepTest, PairsJudgedFromRecordsEndAsThroughTheCallbacks) {
  auto pile = [&](bool records) {
    NewtonMaterialSetCollisionCallback(world, 0, 0, nullptr, Filter, Contacts);
    if (records) NewtonWorldSetPairRecords(world, Describe, Response);
    materials.assign(25, Material{});
    materials[3].type = 2;
    materials[4].type = 3;
    materials[6].elasticity = 0.9f;
    materials[8].friction = 0.05f;
    materials[9].own = true;
    TNewtonBody* floor = MakeBox(30, 1, 30, Mat::At(0, -0.5f, 0), 0);
    NewtonBodySetUserData(floor, reinterpret_cast<void*>(size_t(24)));
    filters = describes = 0;
    return StepPile(world, [&](int i) {
      TNewtonBody* b = MakeBox(1, 1, 1, Mat::Yaw(float(i * 17), float(i % 5) - 2, 1 + float(i / 5), 0), 1);
      NewtonBodySetUserData(b, reinterpret_cast<void*>(size_t(i)));
      NewtonBodySetTransformCallback(b, RecordPose);
      return b;
    });
  };
  const auto callbacks = pile(false);
  const int filtersAlone = filters;
  NewtonDestroy(world);
  world = NewtonCreate();
  const auto records = pile(true);
  ASSERT_EQ(callbacks.size(), records.size());
  for (size_t i = 0; i < callbacks.size(); ++i)
    ASSERT_EQ(std::memcmp(callbacks[i].second.m, records[i].second.m, sizeof(Mat::m)), 0) << "call " << i;
  // Only the pairs of the body that keeps its own go through the filter; each body is
  // described at most once per step.
  EXPECT_GT(filters, 0);
  EXPECT_LT(filters * 5, filtersAlone);
  EXPECT_LE(describes, 25 * 90);
}

TEST_F(BulkStepTest, EachBodyIsDescribedOncePerStep) {
  NewtonMaterialSetCollisionCallback(world, 0, 0, nullptr, Filter, Contacts);
  NewtonWorldSetPairRecords(world, Describe, Response);
  materials.assign(3, Material{});
  TNewtonBody* floor = MakeBox(30, 1, 30, Mat::At(0, -0.5f, 0), 0);
  NewtonBodySetUserData(floor, reinterpret_cast<void*>(size_t(0)));
  for (size_t i = 1; i <= 2; ++i) {
    TNewtonBody* box = MakeBox(1, 1, 1, Mat::At(float(i) * 3, 0.5f, 0), 1);
    NewtonBodySetUserData(box, reinterpret_cast<void*>(i));
  }
  describes = describeCalls = 0;
  Step();
  EXPECT_EQ(describes, 3);  // the floor is in both pairs
  // The two awake boxes in one call before the step; the floor, at rest, when its
  // first pair comes upon it.
  EXPECT_EQ(describeCalls, 2);
  Step();
  EXPECT_EQ(describes, 6);
  EXPECT_EQ(describeCalls, 4);
}

}  // namespace
}  // namespace gh::test
