// A model loaded from a generated GMF file travels by its file name: the other client
// loads the same file from its own "abstract::" files and places it where the sender
// has it.
#include <gtest/gtest.h>

#include "assets/model.h"
#include "assets/model_reference.h"
#include "engine/engine_hooks.h"
#include "engine/engine_module.h"
#include "foundation/abstract_file_system.h"
#include "net/net_commands.h"
#include "platform/filesystem.h"
#include "tests/net/net_test_support.h"
#include "tests/scene/scene_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tools/gmf_writer.h"

namespace gh {
namespace {

class ModelSyncTest : public test::NetWorldTest {
protected:
  void SetUp() override {
    InitEngineModule();
    test::NetWorldTest::SetUp();
    InstallEngineHooks();  // the real kinds of entity in place of the stand-ins
    assets.Write("crate.gmf", tools::GMFFloorModel(2).Write());
    RegisterAbstractPath(assets.path().string());
  }
  void TearDown() override {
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
  EXPECT_EQ(a->SyncEntity(crate.get(), 0, nullptr), 0) << "its id at the sender";
  auto received = [&]() -> TModel* {
    if (!b->server) return nullptr;
    for (auto& e : b->server->networkentities)
      if (auto* m = DownCast<TModel>(e.get())) return m;
    return nullptr;
  };
  ASSERT_TRUE(Pump([&] { return received() != nullptr; }));
  TModel* copy = received();
  EXPECT_NE(copy, crate.get());
  EXPECT_EQ(copy->reference.get(), crate->reference.get()) << "loaded from the same file";
  EXPECT_EQ(StripDir(copy->reference->path), "crate.gmf");
  test::ExpectNear(copy->WorldPosition(), {-4, 0, 1});
  EXPECT_EQ(copy->networked, 1);
}

}  // namespace
}  // namespace gh
