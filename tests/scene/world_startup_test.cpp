// Worlds made without a window: construction makes the world current and leaves the
// renderer for a world made once the window is open.
#include <gtest/gtest.h>

#include "foundation/engine_globals.h"
#include "physics/world_creation.h"
#include "platform/engine_error.h"
#include "scene/pivot.h"
#include "scene/render_boundary.h"
#include "scene/world.h"
#include "scene/world_commands.h"
#include "tests/support/boundaries.h"

namespace gh {
namespace {

TEST(WorldStartup, ANewWorldBecomesCurrentWithoutARenderer) {
  Ref<TWorld> first = CreateWorld();
  ASSERT_TRUE(first);
  EXPECT_EQ(CurrentWorld(), first.get());
  Ref<TWorld> second = CreateWorld();
  EXPECT_EQ(CurrentWorld(), second.get());
  EXPECT_EQ(RendererStarted, 0);
  SetPhysicsQuality(0);
  EXPECT_EQ(physicsquality, 0);
}

// The renderer's start-up runs inside the world's construction and may fail (a shader
// it cannot find), after it made entities in the world. None of them may keep the
// half-made world, and the world that was current stays current.
TEST(WorldStartup, AWorldWhoseRendererFailsToStartLeavesNothingBehind) {
  Ref<TWorld> before = CreateWorld();
  static Ref<TPivot> made;
  struct FailingRenderer : RenderBoundary {
    int StartRenderer() override {
      made = CreatePivot(nullptr);
      ScriptInputError("the renderer failed to start");
    }
  } renderer;
  {
    test::UseAnswers<RenderBoundary> use(renderer);
    EXPECT_THROW(New<TWorld>(), ScriptError);
  }
  EXPECT_EQ(CurrentWorld(), before.get());
  ASSERT_TRUE(made);
  EXPECT_TRUE(made->IsFreed()) << "the entity still holds the world that never was";
  made = nullptr;
  GCCollect();
}

}  // namespace
}  // namespace gh
