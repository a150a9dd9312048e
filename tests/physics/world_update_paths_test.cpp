// The world update's fast paths change nothing a script sees: the same scene stepped
// with the library's bulk callbacks and pair records (as every world is made) and with
// both taken away (a callback per body, the pair filter and contact processor per pair)
// gives the same poses, orientations, boxes, velocities and collision events, bit for
// bit, update by update. The scene has what the fast paths must hand back to the
// callbacks or notice: a collision filter that changes other bodies' materials, types
// and visibility while the step runs, collision callbacks, a pass-through type, a hidden
// body shown later, a child body, a body pushed by a matrix callback during the body
// synchronisation, gathered forces and torques, a fluid surface whose callback changes
// bodies while the forces are gathered, a fluid, a body leaving the world, mixed
// frictions, bodies with force callbacks of their own among those in bulk, and updates
// of 0, fractions and several steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "foundation/engine_globals.h"
#include "math/tplane.h"
#include "physics/body.h"
#include "physics/body_commands.h"
#include "physics/collision_types.h"
#include "physics/physics_library.h"
#include "physics/world_creation.h"
#include "scene/entity_callbacks.h"
#include "scene/world.h"
#include "scene/world_commands.h"

namespace gh {
namespace {

// Everything the test compares, as raw bits.
struct Trace {
  std::vector<unsigned char> bytes;
  template <class T>
  void Add(const T& value) {
    const auto* p = reinterpret_cast<const unsigned char*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof value);
  }
};

struct Scene {
  static inline Scene* current = nullptr;
  Ref<TWorld> world;
  std::vector<Ref<TBody>> bodies;
  Trace trace;
  int filterCalls = 0;
  int surfaceCalls = 0;

  int IndexOf(TEntity* e) const {
    for (size_t i = 0; i < bodies.size(); ++i)
      if (bodies[i].get() == e) return static_cast<int>(i);
    return -1;
  }

  static int Collision(TEntity* a, TEntity* b, TVec3* p, TVec3* n, TVec3* f, float speed) {
    Trace& t = current->trace;
    t.Add(current->IndexOf(a));
    t.Add(current->IndexOf(b));
    for (TVec3* v : {p, n, f}) t.Add(v->Value());
    t.Add(speed);
    return 0;
  }
  // Runs inside the step: changes bodies whose pairs the library may judge alone.
  static int Filter(TEntity*, TEntity*) {
    Scene& s = *current;
    const int n = ++s.filterCalls;
    s.bodies[21]->elasticity = float(n % 3) * 0.4f;
    s.bodies[22]->staticfriction = s.bodies[22]->kineticfriction = float(n % 5) * 0.2f;
    s.bodies[23]->collisiontype = n % 4 == 0 ? 2 : 1;
    if (n % 7 == 0) {
      s.bodies[24]->Hide();
    } else {
      s.bodies[24]->Show();
    }
    return n % 11 != 0;
  }
  // The fluid's surface at a point, asked for while the step gathers forces: changes
  // bodies whose pairs the library may judge alone, some already past in that walk.
  static int Surface(TVec3*, TPlane* plane) {
    Scene& s = *current;
    const int n = ++s.surfaceCalls;
    s.bodies[2]->elasticity = float(n % 3) * 0.4f;
    s.bodies[3]->collisiontype = n % 4 == 0 ? 2 : 1;
    plane->Set(Planef{0, 1, 0, 0.2f});
    return 1;
  }
  // The class's own force callback under another address: its body is stepped one at
  // a time among bodies in bulk.
  static void OwnForces(const TNewtonBody* body, float timestep, int thread) {
    TBody::NewtonApplyForceAndTorque(body, timestep, thread);
  }
  // Runs during the body synchronisation: pushes a body the step has reported.
  static int PushOther(TEntity*) {
    const float v[3] = {0.5f, 3, 0};
    current->bodies[7]->SetVelocity(v, 1);
    return 0;
  }

  explicit Scene(bool fastPaths) : world(CreateWorld()) {
    current = this;
    if (!fastPaths) {
      NewtonWorldSetBulkCallbacks(world->newtonWorld, nullptr, nullptr, nullptr, nullptr);
      NewtonWorldSetPairRecords(world->newtonWorld, nullptr, nullptr);
    }
    ClearCollisions();
    Collisions(1, 1, 1);
    Collisions(1, 2, 2);
    Ref<TVec3> size = New<TVec3>(Vec3f{60, 60, 60});
    SetWorldSize(size.get());
    Ref<TBody> ground = CreateBodyBox(40, 1, 40, nullptr);
    ground->SetPositionf(0, -0.5f, 0, 1);
    ground->collisiontype = 1;
    bodies.push_back(ground);
    for (int i = 0; i < 120; ++i) {
      Ref<TBody> b = i % 5 == 0 ? CreateBodySphere(0.4f, nullptr) : CreateBodyBox(1, 1, 1, nullptr);
      const float y = i % 2 == 0 ? 0.51f : 1.5f + 0.1f * float((i * 7) % 40);
      b->SetPositionf(float(i % 11) * 1.5f - 8, y, float(i / 11) * 1.5f - 8, 1);
      b->Turnf(float(i * 13 % 90), float(i * 7 % 180), 0, 1);
      b->collisiontype = i % 11 == 0 ? 2 : 1;
      b->SetMass(1 + float(i % 3));
      if (i % 4 == 0) b->SetAutoSleepMode(0);
      if (i % 10 == 0) b->SetCallback(AsEntityCallback(&Scene::Collision), kCollisionCallback);
      if (i % 29 == 0) b->SetGravityMode(0);
      bodies.push_back(b);
    }
    bodies[30]->SetCallback(AsEntityCallback(&Scene::PushOther), kUpdateMatrixCallback);
    for (int k : {20, 25, 26}) bodies[k]->SetCallback(reinterpret_cast<AnyEntityCallback>(&Scene::Filter), 101);
    for (int k : {4, 5}) NewtonBodySetForceAndTorqueCallback(bodies[k]->LibraryBody(), &Scene::OwnForces);
    bodies[6]->elasticity = 0.9f;
    bodies[40]->staticfriction = 0.9f;
    bodies[41]->kineticfriction = 0.1f;
    bodies[50]->SetParent(bodies[51].get(), 1);
    bodies[60]->Hide();
    // Leaves the world and freezes.
    bodies[100]->SetPositionf(29, 20, 0, 1);
    const float away[3] = {30, 0, 0};
    bodies[100]->SetVelocity(away, 1);
  }
  ~Scene() {
    bodies.clear();
    world->Free();
    world = nullptr;
    currentworld = nullptr;
    current = nullptr;
    ClearCollisions();
    GCCollect();
  }

  void Run(int updates) {
    const float steps[] = {1, 1, 0.5f, 0.5f, 2.5f, 0, 1, 3, 0.25f, 1};
    for (int u = 0; u < updates; ++u) {
      if (u % 9 == 0) bodies[10]->AddForcef(0, 40, 3, 1);
      if (u % 13 == 0) {
        const float t[3] = {0, 400, 0};
        bodies[11]->AddTorque(t, 1);
      }
      if (u == 60) bodies[60]->Show();
      if (u == 40) world->SetBuoyancyHeight = &Scene::Surface;
      if (u == 80) {
        world->SetBuoyancyHeight = nullptr;
        const float plane[4] = {0, 1, 0, -2};
        SetWorldWaterPlane(plane, 0);
      }
      world->Update(steps[u % 10]);
      for (const Ref<TBody>& b : bodies) {
        b->FieldsRead();  // as a script's read of them would
        trace.Add(b->Matrix());
        trace.Add(b->position->Value());
        trace.Add(b->rotation->Value());
        trace.Add(b->quaternion);
        trace.Add(b->aabb->Value());
        trace.Add(b->velocity->Value());
        trace.Add(b->omega->Value());
        trace.Add(b->force->Value());
        trace.Add(b->torque->Value());
        trace.Add(b->nextmat);
        trace.Add(b->PrevQuat());
      }
      trace.Add(world->ActiveBodies());
    }
  }
};

TEST(WorldUpdatePaths, BulkStepsAndPairRecordsChangeNothingAScriptSees) {
  if (!LoadNewton()) GTEST_SKIP() << "the physics library did not load";
  std::vector<unsigned char> fast, slow;
  int fastFilterCalls = 0, fastSurfaceCalls = 0;
  {
    Scene scene(true);
    scene.Run(150);
    fast = scene.trace.bytes;
    fastFilterCalls = scene.filterCalls;
    fastSurfaceCalls = scene.surfaceCalls;
  }
  {
    Scene scene(false);
    scene.Run(150);
    slow = scene.trace.bytes;
    EXPECT_EQ(scene.filterCalls, fastFilterCalls);
    EXPECT_EQ(scene.surfaceCalls, fastSurfaceCalls);
  }
  EXPECT_GT(fastFilterCalls, 100);
  EXPECT_GT(fastSurfaceCalls, 100);
  ASSERT_EQ(fast.size(), slow.size());
  const auto mismatch = std::mismatch(fast.begin(), fast.end(), slow.begin());
  EXPECT_TRUE(mismatch.first == fast.end()) << "first difference at byte " << (mismatch.first - fast.begin());
}

}  // namespace
}  // namespace gh
