// Holds: a free of a held entity, or of one above it, waits until the last hold ends;
// the frees that waited then happen, and an end of the program asked for by one of
// them goes on.
#include "scene/entity_hold.h"

#include <unistd.h>

#include "platform/engine_error.h"
#include "scene/entity_callbacks.h"
#include "tests/scene/scene_fixtures.h"

namespace gh::test {
namespace {

// A waiting free that is tried again while its hold is on would wait again, without
// end: the alarm fails such a run at once.
class EntityHolds : public SceneTest {
protected:
  void SetUp() override {
    alarm(20);
    SceneTest::SetUp();
  }
  void TearDown() override {
    SceneTest::TearDown();
    alarm(0);
  }
};

TEST_F(EntityHolds, AFreeOfTheHeldEntityOrOneAboveItWaitsForTheLastHold) {
  // The held camera, its parent, its grandparent: each free waits.
  for (int level = 0; level < 3; ++level) {
    Ref<TPivot> grandparent = CreatePivot(nullptr);
    Ref<TPivot> parent = CreatePivot(grandparent.get());
    Ref<TPivot> camera = CreatePivot(parent.get());
    Ref<TPivot> placed = CreatePivot(nullptr);
    TEntity* freed[] = {camera.get(), parent.get(), grandparent.get()};
    {
      EntityHold pass(camera.get());
      {
        // A SetMatrix inside the pass, on an entity whose hook frees the camera's line.
        EntityHold setMatrix(placed.get());
        freed[level]->Free();
        EXPECT_FALSE(camera->IsFreed()) << "level " << level;
        EXPECT_FALSE(freed[level]->IsFreed()) << "level " << level;
      }
      // The inner hold ended; the pass still uses the camera.
      EXPECT_FALSE(camera->IsFreed()) << "level " << level;
      EXPECT_FALSE(freed[level]->IsFreed()) << "level " << level;
    }
    EXPECT_TRUE(camera->IsFreed()) << "level " << level;
    EXPECT_TRUE(freed[level]->IsFreed()) << "level " << level;
    EXPECT_FALSE(placed->IsFreed());
  }
}

TEST_F(EntityHolds, AFreeOfAnEntityBesideTheHeldOneIsDoneAtOnce) {
  Ref<TPivot> parent = CreatePivot(nullptr);
  Ref<TPivot> camera = CreatePivot(parent.get());
  Ref<TPivot> sibling = CreatePivot(parent.get());
  EntityHold pass(camera.get());
  sibling->Free();
  EXPECT_TRUE(sibling->IsFreed());
}

int EndTheProgram(TEntity*) { EndProgramError("ended from a free callback"); }
int RefuseSomething(TEntity*) { ScriptInputError("refused in a free callback"); }

TEST_F(EntityHolds, AnEndOfTheProgramAskedForByAWaitingFreeGoesOnOnceTheOthersAreDone) {
  Ref<TPivot> refusing = CreatePivot(nullptr);
  Ref<TPivot> ending = CreatePivot(nullptr);
  Ref<TPivot> last = CreatePivot(nullptr);
  refusing->SetCallback(AsEntityCallback(&RefuseSomething), kFreeCallback);
  ending->SetCallback(AsEntityCallback(&EndTheProgram), kFreeCallback);
  auto pass = [&] {
    EntityHold outer(refusing.get());
    EntityHold middle(ending.get());
    EntityHold inner(last.get());
    refusing->Free();
    ending->Free();
    last->Free();
  };
  // The refusal is swallowed (the script that asked has returned); the end goes on,
  // after the free that waited behind it.
  EXPECT_THROW(pass(), ProgramEndError);
  EXPECT_TRUE(last->IsFreed());
}

}  // namespace
}  // namespace gh::test
