// Worlds made without a window: construction makes the world current and leaves the
// renderer for a world made once the window is open.
#include <gtest/gtest.h>

#include "foundation/engine_globals.h"
#include "physics/world_creation.h"
#include "scene/world.h"
#include "scene/world_commands.h"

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

}  // namespace
}  // namespace gh
