// The world's scene-graph part: what construction makes, and Clear.
#include "scene/group_commands.h"
#include "scene/octree.h"
#include "tests/scene/scene_fixtures.h"

namespace gh::test {
namespace {

using WorldEntities = SceneTest;

TEST_F(WorldEntities, ConstructionMakesListsARootGroupAndTheDefaultOctree) {
  EXPECT_TRUE(world->entities && world->updateentities && world->queuedmessages && world->emitsoundlist);
  ASSERT_TRUE(world->root);
  EXPECT_EQ(world->root->isRoot, 1);
  EXPECT_FALSE(world->root->group);
  ASSERT_TRUE(world->octree);
  EXPECT_EQ(world->octree->iterations, 7);
  // 1024 is half of the 2048 world size checked next.
  EXPECT_EQ(world->octree->Cube().x1, 1024);
  EXPECT_EQ(world->size->Value(), (Vec3f{2048, 2048, 2048}));
  EXPECT_EQ(world->nearcullrange, 50);
  EXPECT_EQ(world->mediumcullrange, 125);
  EXPECT_EQ(world->farcullrange, 500);
}

TEST_F(WorldEntities, ClearFreesEntitiesAndSubGroupsButKeepsTheRootAndStaysCurrent) {
  Ref<TGroup> root = world->root;
  Ref<TGroup> g = CreateGroup(nullptr);
  Ref<TGroup> inner = CreateGroup(g.get());
  Ref<TestEntity> a = MakeBox({0, 0, 0});
  Ref<TPivot> b = CreatePivot(a.get());
  auto f = [](TEntity*) { return 0; };
  // The update callback puts b on updateentities, so that list being empty after Clear is a real
  // check.
  b->SetCallback(AsEntityCallback(+f), kUpdateCallback);
  // The entities are placed in the octree before Clear, so its total of zero afterwards shows that
  // Clear took them out.
  world->UpdateOctree();

  world->Clear();
  EXPECT_EQ(a->valid, 0);
  EXPECT_EQ(b->valid, 0);
  EXPECT_EQ(world->entities->Count(), 0);
  EXPECT_EQ(world->updateentities->Count(), 0);
  EXPECT_EQ(world->octree->totalentities, 0);
  EXPECT_EQ(world->root.get(), root.get());
  // The root is the same object, but its subgroups are gone, and both g and the inner group nested
  // under it are invalid.
  EXPECT_EQ(root->subgroups->Count(), 0);
  EXPECT_EQ(g->valid, 0);
  EXPECT_EQ(inner->valid, 0);
  EXPECT_EQ(currentworld.get(), world.get());
  // The world goes on being used.
  Ref<TestEntity> c = MakeBox({5, 0, 0});
  // After Clear the octree counts only c, so the cleared world still takes new entities.
  world->UpdateOctree();
  EXPECT_EQ(world->octree->totalentities, 1);
}

}  // namespace
}  // namespace gh::test
