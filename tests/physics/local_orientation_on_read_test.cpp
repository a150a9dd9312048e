// A moving body's quaternion, rotation and scale are derived from its matrix when
// something reads them, not at every step. Every read must still see what deriving them
// at the step gave: the same scene is run twice, once as it comes (the values wait for
// their readers) and once with every body's rotation and scale vectors held, which makes
// the step derive them at once, and everything read is compared bit for bit. The bodies
// turn and tumble under physics; some start at or near the poles of the Euler angles,
// one is scaled, one is a child of a turned pivot, one carries a child, one becomes a
// child later; they are read through the getters, EntityQuat, the script's fields and the
// relative operations (Turn, Move, SetScale, SetParent keeping the local values) that
// start from the local values, between updates of whole steps, fractions and none.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/engine_globals.h"
#include "physics/body.h"
#include "physics/body_commands.h"
#include "physics/collision_types.h"
#include "physics/physics_library.h"
#include "physics/world_creation.h"
#include "scene/entity_commands.h"
#include "scene/pivot.h"
#include "scene/world.h"
#include "script/glue.h"
#include "script/lua_state.h"

namespace gh {
namespace {

struct Trace {
  std::vector<unsigned char> bytes;
  template <class T>
  void Add(const T& value) {
    const auto* p = reinterpret_cast<const unsigned char*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof value);
  }
};

struct BodyCase {
  Vec3f angles;  // pitch, yaw, roll at the start
  Vec3f scale;
  Vec3f omega;  // degrees per second
  enum Kind { kRoot, kChildOfPivot, kWithChild, kBecomesChild } kind;
};

const BodyCase kBodies[] = {
    {{0, 0, 0}, {1, 1, 1}, {0, 0, 0}, BodyCase::kRoot},
    {{89.99f, 30, 0}, {1, 1, 1}, {40, 300, 0}, BodyCase::kRoot},
    {{-90, 45, 10}, {1, 1, 1}, {-200, 20, 90}, BodyCase::kRoot},
    {{90, -120, 0}, {1, 1, 1}, {0, 0, 400}, BodyCase::kRoot},
    {{-89.9f, 170, -30}, {1, 1, 1}, {500, -100, 30}, BodyCase::kRoot},
    {{30, 60, -120}, {2, 1, 0.5f}, {120, 90, -60}, BodyCase::kRoot},
    {{10, 20, 30}, {1, 1, 1}, {0, 180, 0}, BodyCase::kChildOfPivot},
    {{0, 45, 0}, {1, 1.5f, 1}, {90, 0, 250}, BodyCase::kWithChild},
    {{-45, 10, 80}, {1, 1, 1}, {30, -250, 10}, BodyCase::kBecomesChild},
};

class Scene {
public:
  // Holding the vectors makes the step derive the local values at once.
  explicit Scene(bool holdVectors) : world_(CreateWorld()) {
    Collisions(1, 1, 1);
    Ref<TBody> ground = CreateBodyBox(40, 1, 40, nullptr);
    ground->SetPositionf(0, -0.5f, 0, 1);
    ground->collisiontype = 1;
    pivot_ = CreatePivot(nullptr);
    pivot_->SetPositionf(3, 1, -2, 1);
    pivot_->SetRotationf(0, 30, 20, 1);
    int i = 0;
    for (const BodyCase& c : kBodies) {
      Ref<TBody> b = CreateBodyBox(1, 1, 1, c.kind == BodyCase::kChildOfPivot ? pivot_.get() : nullptr);
      b->SetPositionf(float(i % 3) * 3 - 3, 2 + float(i) * 0.7f, float(i / 3) * 3 - 3,
                      c.kind != BodyCase::kChildOfPivot);
      b->SetRotation(c.angles.data(), 0);
      b->SetScale(c.scale.data());
      b->collisiontype = 1;
      b->SetMass(1);
      b->SetAutoSleepMode(0);
      b->SetOmega(c.omega.data(), 1);
      if (c.kind == BodyCase::kWithChild) {
        child_ = CreatePivot(b.get());
        child_->SetPositionf(0.5f, 1, 0.25f, 0);
      }
      if (holdVectors) {
        b->FieldsRead();  // as a script's read of the fields that keeps them
        held_.insert(held_.end(), {b->rotation, b->scale});
      }
      bodies_.push_back(b);
      ++i;
    }
    GlobalLuaState->SetObject("b", bodies_[5].get());
  }
  ~Scene() {
    GlobalLuaState->DoString("b = nil");
    GlobalLuaState->CollectGarbage();
    held_.clear();
    bodies_.clear();
    child_ = pivot_ = nullptr;
    world_->Free();
    world_ = nullptr;
    currentworld = nullptr;
    GCCollect();
  }

  // The updates, the reads and the operations that start from the local values.
  void Run() {
    const float steps[] = {1, 1, 0.5f, 1, 0, 1, 2.5f, 1};
    for (int u = 0; u < 48; ++u) {
      world_->Update(steps[u % 8]);
      if (u == 6) deferredAfterStep = CountDeferred();
      for (size_t i = 0; i < bodies_.size(); ++i) {
        TBody* b = bodies_[i].get();
        trace.Add(b->Matrix());
        trace.Add(b->WorldPosition());
        // Most reads come a few updates after the values were left to wait.
        if ((u + int(i)) % 4 != 0) continue;
        trace.Add(b->GetPosition(0)->Value());
        trace.Add(b->GetRotation(0)->Value());
        trace.Add(b->GetScale(0)->Value());
        trace.Add(b->GetRotation(1)->Value());
        trace.Add(EntityQuat(b)->Value());
      }
      trace.Add(child_->Matrix());
      if (u % 5 == 0) {
        GlobalLuaState->DoString(
            "rx, ry, rz, sx, sy = b.rotation.x, b.rotation.y, b.rotation.z, b.scale.x, b.scale.y");
        for (const char* name : {"rx", "ry", "rz", "sx", "sy"}) trace.Add(GlobalLuaState->GetFloat(name));
        GlobalLuaState->DoString("rx = nil collectgarbage()");
      }
      if (u == 12)
        for (auto& b : bodies_) b->Turnf(0, 15, 5, 0);
      if (u == 17)
        for (auto& b : bodies_) b->Movef(0, 0.2f, 0.1f, 0);
      if (u == 23)
        for (auto& b : bodies_) b->SetScalef(1, 1.2f, 1);
      if (u == 29) {
        bodies_[6]->SetParent(nullptr, 1);
        for (size_t i = 0; i < bodies_.size(); ++i)
          if (kBodies[i].kind == BodyCase::kBecomesChild) bodies_[i]->SetParent(pivot_.get(), 0);
      }
      if (u == 35) {
        // A script writes a field while the values wait: the write stands until the next
        // step, and what was waiting is not made over it.
        GlobalLuaState->DoString("b.scale = Vec3(1, 1.1, 1)");
        trace.Add(bodies_[5]->GetScale(0)->Value());
        trace.Add(bodies_[5]->GetRotation(0)->Value());
      }
    }
  }

  int CountDeferred() const {
    int n = 0;
    for (const auto& b : bodies_) n += b->LocalOrientationDeferred();
    return n;
  }

  Trace trace;
  int deferredAfterStep = 0;

private:
  Ref<TWorld> world_;
  Ref<TPivot> pivot_, child_;
  std::vector<Ref<TBody>> bodies_;
  std::vector<Ref<TVec3>> held_;
};

class LocalOrientationOnRead : public ::testing::Test {
protected:
  void SetUp() override {
    if (!LoadNewton()) GTEST_SKIP() << "the physics library did not load";
    RegisterEngineGlue();
    GlobalLuaState = New<TLuaState>();
  }
  void TearDown() override {
    GlobalLuaState = nullptr;
    GCCollect();
  }
};

TEST_F(LocalOrientationOnRead, EveryReadSeesWhatTheStepWouldHaveDerived) {
  std::vector<unsigned char> deferred, eager;
  {
    Scene scene(false);
    scene.Run();
    deferred = scene.trace.bytes;
    // Every root body's values wait (the child of the pivot derives its own at once).
    EXPECT_EQ(scene.deferredAfterStep, int(std::size(kBodies)) - 1);
  }
  {
    Scene scene(true);
    scene.Run();
    eager = scene.trace.bytes;
    EXPECT_EQ(scene.deferredAfterStep, 0);
  }
  ASSERT_EQ(deferred.size(), eager.size());
  const auto mismatch = std::mismatch(deferred.begin(), deferred.end(), eager.begin());
  EXPECT_TRUE(mismatch.first == deferred.end()) << "first difference at byte " << (mismatch.first - deferred.begin());
}

}  // namespace
}  // namespace gh
