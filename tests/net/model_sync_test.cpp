// The engine's own kinds of entity across the network: a model loaded from a generated
// GMF file travels by its file name (the other client loads the same file from its own
// "abstract::" files and places it where the sender has it), a character controller by
// its height and radius; freeing either at the sender removes it everywhere.
#include <gtest/gtest.h>

#include "assets/model.h"
#include "assets/model_reference.h"
#include "foundation/abstract_file_system.h"
#include "net/net_commands.h"
#include "physics/controller.h"
#include "platform/filesystem.h"
#include "tests/net/net_test_support.h"
#include "tests/scene/scene_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tools/gmf_writer.h"

namespace gh {
namespace {

// Each test gets a world (from NetWorldTest) and a temporary folder holding crate.gmf, registered
// as an abstract path so that "abstract::crate.gmf" resolves for every client in this process.
class ModelSyncTest : public test::NetWorldTest {
protected:
  void SetUp() override {
    test::NetWorldTest::SetUp();
    // The file is written before its folder is registered, so the model is already on disk for the
    // first load.
    assets.Write("crate.gmf", tools::GMFFloorModel(2).Write());
    RegisterAbstractPath(assets.path().string());
  }
  void TearDown() override {
    // Clears the abstract paths that SetUp registered before the base teardown frees the terminals
    // and the world.
    ClearAbstractPaths();
    test::NetWorldTest::TearDown();
  }
  test::TempDir assets{"gh-net-models"};
};

TEST_F(ModelSyncTest, AGeneratedModelAppearsAtTheOtherClient) {
  TClient* a = AddClient("anna");
  TClient* b = AddClient("bert");
  Ref<TModel> crate = LoadModel("abstract::crate.gmf", nullptr);
  ASSERT_TRUE(crate);
  crate->SetPositionf(-4, 0, 1, 1);
  // The first entity a client syncs gets id 0.
  EXPECT_EQ(a->SyncEntity(crate.get(), 0, nullptr), 0) << "its id at the sender";
  // Looks in bert's list of networked entities for the first model, or nullptr while none has
  // arrived.
  auto received = [&]() -> TModel* {
    if (!b->server) return nullptr;
    for (auto& e : b->server->networkentities)
      if (auto* m = DownCast<TModel>(e.get())) return m;
    return nullptr;
  };
  ASSERT_TRUE(Pump([&] { return received() != nullptr; }));
  TModel* copy = received();
  EXPECT_NE(copy, crate.get());
  // Both clients run in this process, so the copy and the original share one reference object when
  // they come from the same file.
  EXPECT_EQ(copy->reference.get(), crate->reference.get()) << "loaded from the same file";
  EXPECT_EQ(StripDir(copy->reference->path), "crate.gmf");
  test::ExpectNear(copy->WorldPosition(), {-4, 0, 1});
  EXPECT_EQ(copy->networked, 1);
}

TEST_F(ModelSyncTest, AControllerAndAModelTravelAndAreRemovedWhenFreed) {
  TClient* a = AddClient("anna");
  TClient* b = AddClient("bert");
  Ref<TController> walker = CreateController(1.8f, 0.4f, 0.25f, 45);
  ASSERT_TRUE(walker);
  walker->SetPositionf(3, 1, 2, 1);
  Ref<TModel> crate = LoadModel("abstract::crate.gmf", nullptr);
  crate->SetPositionf(-4, 0, 1, 1);
  EXPECT_EQ(a->SyncEntity(walker.get(), 0, nullptr), 0);
  // A second synced entity takes the next id, 1.
  EXPECT_EQ(a->SyncEntity(crate.get(), 0, nullptr), 1);
  // The null pointer passed as `kind` only carries the wanted type; decltype turns it into the
  // DownCast target.
  auto count = [&](TClient* c, auto* kind) {
    int n = 0;
    if (c->server)
      for (auto& e : c->server->networkentities)
        n += DownCast<std::remove_pointer_t<decltype(kind)>>(e.get()) != nullptr;
    return n;
  };
  auto first = [&](TClient* c, auto* kind) -> decltype(kind) {
    if (c->server)
      for (auto& e : c->server->networkentities)
        if (auto* k = DownCast<std::remove_pointer_t<decltype(kind)>>(e.get())) return k;
    return nullptr;
  };
  ASSERT_TRUE(Pump([&] { return count(b, (TController*)nullptr) == 1 && count(b, (TModel*)nullptr) == 1; }));
  TController* other = first(b, (TController*)nullptr);
  EXPECT_NE(other, walker.get());
  EXPECT_FLOAT_EQ(other->height, 1.8f);
  EXPECT_FLOAT_EQ(other->radius, 0.4f);
  test::ExpectNear(other->WorldPosition(), {3, 1, 2});
  EXPECT_EQ(other->networked, 1);
  EXPECT_EQ(first(b, (TModel*)nullptr)->reference.get(), crate->reference.get());

  walker->Free();
  crate->Free();
  // Freeing at the sender must remove both copies at bert.
  ASSERT_TRUE(Pump([&] { return count(b, (TController*)nullptr) == 0 && count(b, (TModel*)nullptr) == 0; }));
  EXPECT_EQ(a->GetSyncedEntity(0), nullptr);
  EXPECT_EQ(a->GetSyncedEntity(1), nullptr);
  // The server keeps its entity slots after the frees, but each one is empty.
  for (auto& e : server->networkentities) EXPECT_EQ(e, nullptr);
}

}  // namespace
}  // namespace gh
