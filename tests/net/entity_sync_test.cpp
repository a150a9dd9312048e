// Entities across the network: a controller and a model sent by one client appear at
// the other through the server, move with the physics updates (interpolated, then
// extrapolated, then frozen), and go everywhere when freed.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "assets/model.h"
#include "assets/model_reference.h"
#include "foundation/abstract_file_system.h"
#include "net/net_commands.h"
#include "net/net_settings.h"
#include "physics/controller.h"
#include "platform/filesystem.h"
#include "scene/world.h"
#include "scene/world_commands.h"
#include "tests/net/net_test_support.h"
#include "tests/scene/scene_fixtures.h"
#include "tests/scene/scene_test_objects.h"
#include "tests/support/temp_dir.h"
#include "tools/gmf_writer.h"
#include "tools/net_message_seeds.h"

namespace gh {
namespace {

using test::RawPeer;

class EntitySyncTest : public test::NetWorldTest {
protected:
  void SetUp() override {
    test::NetWorldTest::SetUp();
    assets.Write("crate.gmf", tools::GMFFloorModel(2).Write());
    RegisterAbstractPath(assets.path().string());
  }
  void TearDown() override {
    ClearAbstractPaths();
    test::NetWorldTest::TearDown();
  }
  // The entities the client has from its server.
  int Received(TClient* c) {
    int n = 0;
    if (c->server)
      for (auto& e : c->server->networkentities) n += bool(e);
    return n;
  }
  static Ref<TController> Controller(float x) {
    Ref<TController> c = CreateController(2.5f, 0.5f, 0.25f, 45);
    c->SetPositionf(x, 1, 2, 1);
    c->SetRotationf(0, 90, 0, 1);
    return c;
  }

  test::TempDir assets{"gh-net-assets"};
};

TEST_F(EntitySyncTest, AControllerAndAModelReachTheOtherClientThroughTheServer) {
  TClient* a = AddClient("anna");
  TClient* b = AddClient("bert");
  Ref<TController> walker = Controller(3);
  Ref<TModel> crate = LoadModel("abstract::crate.gmf", nullptr);
  ASSERT_TRUE(crate);
  crate->SetPositionf(-4, 0, 1, 1);
  EXPECT_EQ(SyncNetworkEntity(a, walker.get()), 0);
  EXPECT_EQ(a->SyncEntity(crate.get(), 0, nullptr), 1);
  EXPECT_EQ(walker->owner.get(), a);
  ASSERT_TRUE(Pump([&] { return Received(b) == 2; }));
  // At the server, in anna's table under her ids; at bert, under the server's ids.
  TClient* annaAtServer = server->FindClientByName("anna");
  ASSERT_NE(annaAtServer->GetRemoteNetworkEntity(0), nullptr);
  auto* copy = DownCast<TController>(
      b->server->GetRemoteNetworkEntity(annaAtServer->GetRemoteNetworkEntity(0)->localnetworkid));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->height, 2.5f);
  EXPECT_EQ(copy->radius, 0.5f);
  test::ExpectNear(copy->WorldPosition(), {3, 1, 2});
  EXPECT_NEAR(copy->GetRotation(1)->y, 90, 1e-3f);
  EXPECT_EQ(copy->networked, 1);
  EXPECT_EQ(copy->collisiontype, 1);
  auto* model =
      DownCast<TModel>(b->server->GetRemoteNetworkEntity(annaAtServer->GetRemoteNetworkEntity(1)->localnetworkid));
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(StripDir(model->reference->path), "crate.gmf");
  test::ExpectNear(model->WorldPosition(), {-4, 0, 1});
  // A latecomer gets the server's whole table when it joins.
  TClient* c = AddClient("carl");
  ASSERT_TRUE(Pump([&] { return Received(c) == 2; }));
  EXPECT_EQ(Received(a), 0);  // nothing comes back to the sender
}

TEST_F(EntitySyncTest, MotionIsInterpolatedExtrapolatedThenFrozen) {
  SetNetClock(test::FakeClock);
  test::fakenow = 1000;
  RawPeer raw;
  ASSERT_TRUE(raw.Connect(server->port, {server.get()}));
  TClient* b = AddClient("bert");
  std::string join = "\x05\x11";
  join += '\0';
  raw.Send(join + "raw\r\n");
  std::string list = "\x10";
  tools::NetPut16(list, 1);
  raw.Send(list + tools::NetControllerRecord(0, 1.8f, 0.4f, 0));
  ASSERT_TRUE(Pump([&] { return Received(b) == 1; }, 3000, {&raw}));
  TEntity* atServer = server->FindClientByName("raw")->GetRemoteNetworkEntity(0);
  TEntity* atBert = b->server->GetRemoteNetworkEntity(atServer->localnetworkid);
  // Rate 10: one interval is 100 ms. The record moves x from 0 to 10.
  auto update = [](int sequence, int snap, float x) {
    std::string s = "\x11";
    tools::NetPut16(s, 1);
    tools::NetPut32(s, uint32_t(sequence));
    tools::NetPut8(s, 10);
    std::string r;
    tools::NetPut32(r, 0);
    tools::NetPut8(r, snap);
    for (float f : {x, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}) tools::NetPutFloat(r, f);
    return s + r;
  };
  raw.Send(update(1, 0, 10));
  ASSERT_TRUE(Pump([&] { return atBert->networknextposition != nullptr; }, 3000, {&raw}));
  for (auto [now, x] : {std::pair{1050, 5.0f}, {1150, 15.0f}, {1200, 15.0f}, {1400, 15.0f}}) {
    test::fakenow = now;
    server->Update();
    b->Update();
    EXPECT_NEAR(atServer->WorldPosition().x, x, 1e-3f) << now;
    EXPECT_NEAR(atBert->WorldPosition().x, x, 1e-3f) << now;
  }
  // The same sequence again is out of sync and changes nothing.
  const int next = atServer->networknexttime;
  testing::internal::CaptureStdout();
  raw.Send(update(1, 1, 50));
  Settle(100, {&raw});
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Out of sync 1, 1"), std::string::npos) << out;
  EXPECT_EQ(atServer->networknexttime, next);
  EXPECT_NEAR(atServer->WorldPosition().x, 15, 1e-3f);
  // A snapping record puts it there at once and keeps it there.
  raw.Send(update(2, 1, -7));
  ASSERT_TRUE(Pump([&] { return atServer->WorldPosition().x < -6; }, 3000, {&raw}));
  test::fakenow += 50;
  server->Update();
  EXPECT_NEAR(atServer->WorldPosition().x, -7, 1e-3f);
}

TEST_F(EntitySyncTest, AnAwakeBodySendsItsMotionAtTheSendRate) {
  TClient* a = AddClient("anna");
  TClient* b = AddClient("bert");
  Ref<TController> walker = Controller(0);
  a->SyncEntity(walker.get(), 0, nullptr);
  ASSERT_TRUE(Pump([&] { return Received(b) == 1; }));
  TEntity* atBert = b->server->GetRemoteNetworkEntity(0);
  // Its pose went out once while it slept; waking, it travels again.
  ASSERT_TRUE(Pump([&] { return walker->sleepframesent == 1; }));
  walker->_isactive = 1;  // as after a step that moved it
  walker->SetPositionf(6, 1, 2, 1);
  walker->networkmatrixreset = 0;  // moved by the physics, not put there
  ASSERT_TRUE(Pump([&] { return atBert->networknextposition && atBert->networknextposition->x == 6; }));
  EXPECT_GT(a->outgoingbandwidth, 0);
  EXPECT_EQ(b->sendrate, 30);  // the server's rate
}

TEST_F(EntitySyncTest, RemovalReachesEveryEnd) {
  TClient* a = AddClient("anna");
  TClient* b = AddClient("bert");
  Ref<TController> walker = Controller(0);
  a->SyncEntity(walker.get(), 0, nullptr);
  ASSERT_TRUE(Pump([&] { return Received(b) == 1; }));
  testing::internal::CaptureStdout();
  walker->Free();  // its free hook tells the server, which tells the others
  ASSERT_TRUE(Pump([&] { return Received(b) == 0; }));
  Settle(50);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("does not exist"), std::string::npos) << out;  // told once
  EXPECT_EQ(walker->localnetworkid, -1);
  EXPECT_EQ(a->GetSyncedEntity(0), nullptr);
  EXPECT_EQ(server->FindClientByName("anna")->GetRemoteNetworkEntity(0), nullptr);
  for (auto& e : server->networkentities) EXPECT_EQ(e, nullptr);

  // The server's own entities go the same way, and a leaving client's with it.
  Ref<TController> guard = Controller(1);
  EXPECT_EQ(server->SyncEntity(guard.get(), 0, nullptr), 0);
  Ref<TController> pet = Controller(2);
  b->SyncEntity(pet.get(), 0, nullptr);
  ASSERT_TRUE(Pump([&] { return Received(a) == 2 && Received(b) == 1; }));
  guard->Free();
  b->Disconnect(0);
  ASSERT_TRUE(Pump([&] { return Received(a) == 0; }));
}

// A server speaks for every player: what one client may have on it does not bound what a
// client takes from its server.
TEST_F(EntitySyncTest, AClientTakesMoreFromItsServerThanOnePeerMayHave) {
  NetworkSettings().maxentitiesperpeer = 2;
  TClient* a = AddClient("anna");
  TClient* b = AddClient("bert");
  std::vector<Ref<TController>> kept;
  for (int i = 0; i < 2; ++i) {
    kept.push_back(Controller(float(i)));
    b->SyncEntity(kept.back().get(), 0, nullptr);
    kept.push_back(Controller(float(i + 5)));
    server->SyncEntity(kept.back().get(), 0, nullptr);
  }
  ASSERT_TRUE(Pump([&] { return Received(a) == 4; })) << Received(a);
}

TEST_F(EntitySyncTest, OnlyModelsAndControllersTravel) {
  TClient* a = AddClient("anna");
  // A plain body, and entities that only report a travelling kind's class code.
  Ref<TBody> plain = New<TBody>();
  Ref<test::TestEntity> likeModel = New<test::TestEntity>(kClassModel);
  Ref<test::TestEntity> likeController = New<test::TestEntity>(kClassController);
  for (TEntity* e : {static_cast<TEntity*>(plain.get()), static_cast<TEntity*>(likeModel.get()),
                     static_cast<TEntity*>(likeController.get())}) {
    EXPECT_THROW(a->SyncEntity(e, 0, nullptr), EngineError) << e->GetClass();
    EXPECT_EQ(e->terminal, nullptr);  // left as it was
  }
  EXPECT_TRUE(a->networkentities.empty());
}

}  // namespace
}  // namespace gh
