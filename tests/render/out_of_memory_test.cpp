// Memory running out part-way through making an entity of each kind: the allocation that
// fails is chosen by count (this binary's operator new fails the one asked for), and no
// list of the world or of its root group may keep an entry for the entity never made.
#include <functional>
#include <new>
#include <vector>

#include "assets/mesh.h"
#include "assets/model.h"
#include "engine/engine_module.h"
#include "physics/body.h"
#include "physics/controller.h"
#include "render/camera.h"
#include "render/corona.h"
#include "render/directional_light.h"
#include "render/emitter.h"
#include "render/point_light.h"
#include "render/spot_light.h"
#include "scene/bone.h"
#include "scene/group.h"
#include "scene/listener.h"
#include "support/replaced_operator_new.h"
#include "terrain/terrain.h"
#include "tests/scene/scene_fixtures.h"

namespace gh::test {
namespace {

class OutOfMemoryTest : public SceneTest {
protected:
  void SetUp() override {
    InitEngineModule();  // the lights' hooks and the volume surfaces of new worlds
    SceneTest::SetUp();
  }
  void TearDown() override {
    allocationsBeforeFailure = -1;
    SceneTest::TearDown();
  }
  // The length of every list an entity joins as it is made, and the active listener.
  std::vector<intptr_t> Census() const {
    TWorld* w = world.get();
    TGroup* g = w->root.get();
    std::vector<intptr_t> counts{reinterpret_cast<intptr_t>(ActiveListener())};
    for (TList* l : {w->entities.get(),
                     w->octreeupdatelist.get(),
                     w->cameras.get(),
                     w->lights.get(),
                     w->meshes.get(),
                     w->bodies.get(),
                     w->models.get(),
                     w->updatemodels.get(),
                     w->updatephysicsmodels.get(),
                     w->controllers.get(),
                     w->coronas.get(),
                     w->emitters.get(),
                     w->listeners.get(),
                     w->terrains.get(),
                     g->meshes.get(),
                     g->emitters.get(),
                     g->models.get(),
                     g->bodies.get(),
                     g->terrains.get(),
                     g->bones.get(),
                     g->cameras.get(),
                     g->coronas.get(),
                     g->spotlights.get(),
                     g->pointlights.get(),
                     g->directionallights.get(),
                     g->listeners.get(),
                     g->pivots.get()}) {
      counts.push_back(l->Count());
    }
    return counts;
  }
};

struct Kind {
  const char* name;
  std::function<Ref<TEntity>()> make;
};

TEST_F(OutOfMemoryTest, EntityOfAnyKindWhoseAllocationsRunOutLeavesNoEntryInAnyList) {
  const Kind kinds[] = {
      {"camera", [] { return Ref<TEntity>(New<TCamera>()); }},
      {"point light", [] { return Ref<TEntity>(New<TPointLight>()); }},
      {"spot light", [] { return Ref<TEntity>(New<TSpotLight>()); }},
      {"directional light", [] { return Ref<TEntity>(New<TDirectionalLight>()); }},
      {"corona", [] { return Ref<TEntity>(New<TCorona>()); }},
      {"emitter", [] { return Ref<TEntity>(New<TEmitter>()); }},
      {"mesh", [] { return Ref<TEntity>(New<TMesh>()); }},
      {"body", [] { return Ref<TEntity>(New<TBody>()); }},
      {"controller", [] { return Ref<TEntity>(New<TController>()); }},
      {"model", [] { return Ref<TEntity>(New<TModel>()); }},
      {"listener", [] { return Ref<TEntity>(New<TListener>()); }},
      {"bone", [] { return Ref<TEntity>(New<TBone>()); }},
      {"terrain", [] { return Ref<TEntity>(New<TTerrain>()); }},
  };
  for (const Kind& kind : kinds) {
    // Every allocation of the construction fails in turn, until one construction succeeds.
    int failures = 0;
    for (long n = 0;; ++n) {
      const std::vector<intptr_t> before = Census();
      allocationsBeforeFailure = n;
      try {
        Ref<TEntity> made = kind.make();
        allocationsBeforeFailure = -1;
        made->Free();
        break;
      } catch (const std::bad_alloc&) {
        ++failures;
      }
      ASSERT_EQ(Census(), before) << kind.name << ": allocation " << n << " failed";
      ASSERT_LT(n, 2000) << kind.name << " was never made";
    }
    EXPECT_GT(failures, 2) << kind.name;
    GCCollect();
  }
  EXPECT_EQ(world->Clear(), 0);
  EXPECT_EQ(world->entities->Count(), 0);
}

}  // namespace
}  // namespace gh::test
