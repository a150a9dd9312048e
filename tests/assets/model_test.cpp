// Models: levels of detail loaded as a family of files and chosen by distance, the side
// files (".phy" written once and then read, ".ini" keys), reuse of a reference, copies,
// the setters that reach every level, and a box resting on a loaded floor.
#include "assets/model.h"

#include <cstdint>
#include <filesystem>

#include "assets/mesh_loading.h"
#include "assets/model_commands.h"
#include "assets/model_reference.h"
#include "foundation/abstract_file_system.h"
#include "physics/body_commands.h"
#include "physics/collision_types.h"
#include "platform/engine_error.h"
#include "platform/filesystem.h"
#include "platform/worker_threads.h"
#include "scene/group.h"
#include "scene/pivot.h"
#include "tests/assets/gmf_fixtures.h"
#include "tests/support/read_watch.h"

namespace gh::test {

// A model file of one triangle whose name key tells the level.
inline GMFChunk LevelModel(const std::string& name, float size = 1) {
  GMFChunk mesh = GMFMeshChunk();
  mesh.Add(GMFPropertiesChunk({{"name", name}}));
  mesh.Add(GMFTriangleSurface({0, 0, 0, size, 0, 0, 0, size, 0}, {0, 1, 2}));
  GMFChunk file = GMFFileChunk();
  file.Add(std::move(mesh));
  return file;
}

class ModelTest : public GMFTest {
protected:
  void TearDown() override {
    ClearAbstractPaths();
    GMFTest::TearDown();
  }
  // "<name>.gmf" and "<name>lod<i>.gmf" for the given levels (0 is the base file).
  std::string Family(const std::string& name, std::initializer_list<int> levels) {
    std::string base;
    for (int i : levels) {
      const std::string file = i == 0 ? name + ".gmf" : name + "lod" + std::to_string(i) + ".gmf";
      const std::string path = Write(file, LevelModel(name + " level " + std::to_string(i)));
      if (i == 0) base = path;
    }
    return base;
  }
  static std::string LevelName(TModel* m) {
    return m->currentLODEntity ? m->currentLODEntity->GetKey("name", "") : "";
  }
};

namespace {

// A camera at a point; with a light's class code it measures from its LOD position.
class PointCamera : public BoxCamera {
  GH_OBJECT(PointCamera, BoxCamera)

public:
  int GetClass() override { return code; }
  int code = kClassPivot;
};

TEST_F(ModelTest, AFamilyOfThreeFilesGivesThreeLevelsAGapStopsTheSearch) {
  const std::string crate = Family("crate", {0, 1, 2});
  const std::string rock = Family("rock", {0, 2});
  Ref<TModel> a = LoadModel(crate, nullptr);
  Ref<TModel> b = LoadModel(rock, nullptr);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->GetClass(), kClassModel);
  EXPECT_EQ(a->GetKey("class", ""), "Model");
  EXPECT_EQ(CountModelLODEntities(a.get()), 3);
  EXPECT_EQ(CountModelLODEntities(b.get()), 1);
  EXPECT_EQ(log.Count("Loading model \"" + AbstractPath(crate) + "\"..."), 1);
  EXPECT_EQ(log.Count("Path not found"), 0) << "missing levels are looked for quietly";
  // The masters stay hidden in the loading world, out of its mesh list.
  TEntity* master = GetModelLODEntity(a.get(), 1);
  ASSERT_TRUE(master);
  EXPECT_EQ(master->world.get(), loadingworld.get());
  EXPECT_TRUE(master->Hidden());
  EXPECT_FALSE(DownCast<TMesh>(master)->meshlink);
  EXPECT_FALSE(GetModelLODEntity(a.get(), 3));
  EXPECT_EQ(ModelName(a.get()), "");

  // A new model shows its last level, attached; the others are hidden and detached.
  EXPECT_EQ(LevelName(a.get()), "crate level 2");
  EXPECT_EQ(a->currentLODEntity->parent.get(), a.get());
  EXPECT_FALSE(a->currentLODEntity->Hidden());
  EXPECT_TRUE(a->LODEntity[0]->_hidden);
  EXPECT_FALSE(a->LODEntity[0]->parent);
  EXPECT_EQ(a->LODEntity[0]->model.get(), a.get());
  EXPECT_EQ(a->world.get(), world.get());

  // Another load of the path is an instance: nothing is read again.
  Ref<TModel> again = LoadModel(crate, nullptr);
  EXPECT_EQ(log.Count("Loading model"), 2);
  EXPECT_EQ(again->reference.get(), a->reference.get());
  EXPECT_EQ(a->reference->instancecount, 2);
  EXPECT_EQ(FindModelReference(crate).get(), a->reference.get());
  EXPECT_FALSE(FindModelReference(dir / "nothing.gmf"));
}

TEST_F(ModelTest, LevelsFollowTheDistanceAtTwentyAndForty) {
  Ref<TModel> m = LoadModel(Family("crate", {0, 1, 2}), nullptr);
  ASSERT_TRUE(m);
  m->SetPositionf(100, 0, 0, 0);
  Ref<PointCamera> camera = New<PointCamera>();
  struct Case {
    float distance;
    int bias;
    const char* level;
  };
  for (const Case& c : {Case{10, 0, "crate level 0"}, Case{19.9f, 0, "crate level 0"}, Case{20, 0, "crate level 1"},
                        Case{39, 0, "crate level 1"}, Case{40, 0, "crate level 2"}, Case{5000, 0, "crate level 2"},
                        Case{10, 1, "crate level 1"}, Case{10, 5, "crate level 2"}, Case{50, -4, "crate level 0"},
                        // Biases at the ends of the int range do not overflow the sum.
                        Case{5000, INT32_MAX, "crate level 2"}, Case{10, INT32_MIN, "crate level 0"}}) {
    camera->SetPositionf(100 + c.distance, 0, 0, 0);
    modeldetail = c.bias;
    m->UpdateLOD(camera.get());
    EXPECT_EQ(LevelName(m.get()), c.level) << c.distance << " bias " << c.bias;
    EXPECT_EQ(m->CountChildren(), 1) << "only the current level is attached";
  }
  modeldetail = 0;
  // A light measures from its LOD position.
  camera->code = kClassPointLight;
  camera->lodPosition = Vec3f{101, 0, 0};
  m->UpdateLOD(camera.get());
  EXPECT_EQ(LevelName(m.get()), "crate level 0");
  // The render walk chooses once per render tick.
  camera->code = kClassPivot;
  camera->SetPositionf(1000, 0, 0, 0);
  world->renderticks = 7;
  m->UpdateLODOnce(camera.get());
  EXPECT_EQ(LevelName(m.get()), "crate level 2");
  camera->SetPositionf(100, 0, 0, 0);
  m->UpdateLODOnce(camera.get());
  EXPECT_EQ(LevelName(m.get()), "crate level 2") << "the same tick";
  // The distances belong to the reference.
  SetModelLODDistance(m.get(), 5, 0);
  SetModelLODDistance(m.get(), 5, 8);  // no ninth distance: nothing happens
  EXPECT_EQ(m->reference->LODDistance.size(), 8u);
  camera->SetPositionf(110, 0, 0, 0);
  m->UpdateLOD(camera.get());
  EXPECT_EQ(LevelName(m.get()), "crate level 1");
}

TEST_F(ModelTest, LevelsPastTheEighthAreChosenOnlyAsTheLast) {
  Ref<TModel> m = LoadModel(Family("tower", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), nullptr);
  ASSERT_TRUE(m);
  EXPECT_EQ(CountModelLODEntities(m.get()), 10);
  Ref<PointCamera> camera = New<PointCamera>();
  camera->SetPositionf(50000, 0, 0, 0);
  m->UpdateLOD(camera.get());
  EXPECT_EQ(LevelName(m.get()), "tower level 7");
  camera->SetPositionf(1e6f, 0, 0, 0);
  m->UpdateLOD(camera.get());
  EXPECT_EQ(LevelName(m.get()), "tower level 9");
  // A reference holds at most 31 levels.
  Ref<TModelRef> r = New<TModelRef>();
  for (int i = 0; i < 40; ++i) r->AddLODEntity(m.get());
  EXPECT_EQ(r->LOD_count, 31);
  EXPECT_FALSE(r->LODEntity[31]);
}

TEST_F(ModelTest, AReusedReferenceLoadsItsLevelsAgainInPlace) {
  const std::string crate = Family("crate", {0, 1, 2});
  Write("crate.ini", "colour=red\n");
  Ref<TModel> m = LoadModel(crate, nullptr);
  ASSERT_TRUE(m);
  Ref<TModelRef> r = m->reference;
  // A reference kept alive by a handle outlives its models in the cache only while it
  // has levels: freeing the last model frees it, and the next load makes a new one.
  m->Free();
  EXPECT_EQ(r->LOD_count, 0);
  EXPECT_FALSE(FindModelReference(crate));
  // A reference found in the cache with no instance left loads its levels again.
  ModelReferenceMap()[r->path] = r;
  Write("crate.ini", "colour=blue\n");
  Ref<TModel> again = LoadModel(crate, nullptr);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->reference.get(), r.get());
  EXPECT_EQ(r->LOD_count, 3);
  EXPECT_EQ(again->GetKey("colour", ""), "red") << "side files are not read again";
  EXPECT_EQ(log.Count("Loading model"), 2);
}

TEST_F(ModelTest, LevelsAScriptFreedOrCannotCopyAreLeftOut) {
  const std::string crate = Family("crate", {0, 1});
  Ref<TModel> m = LoadModel(crate, nullptr);
  ASSERT_TRUE(m);
  Ref<TModelRef> r = m->reference;
  Ref<TEntity> freed = New<TPivot>();
  freed->Free();
  r->AddLODEntity(freed.get());
  Ref<TModel> again = LoadModel(crate, nullptr);
  ASSERT_TRUE(again) << "the path still gives models";
  EXPECT_EQ(again->reference.get(), r.get());
  ASSERT_GE(again->LODEntity.size(), 3u);
  EXPECT_TRUE(again->LODEntity[0] && again->LODEntity[1]);
  EXPECT_FALSE(again->LODEntity[2]);
  // A level of the file freed by a script: the others are still copied.
  r->LODEntity[0]->Free();
  Ref<TModel> third = LoadModel(crate, nullptr);
  ASSERT_TRUE(third);
  EXPECT_FALSE(third->LODEntity[0]);
  EXPECT_EQ(third->LODEntity[1]->GetKey("name", ""), "crate level 1");
}

TEST_F(ModelTest, InstanceToAFreedModelRaisesBeforeCopyingALevel) {
  const std::string crate = Family("crate", {0, 1});
  Ref<TModel> m = LoadModel(crate, nullptr);
  ASSERT_TRUE(m);
  Ref<TModel> gone = LoadModel(crate, nullptr);
  ASSERT_TRUE(gone);
  gone->Free();
  const int before = Entities();
  try {
    m->reference->InstanceTo(gone.get(), nullptr);
    ADD_FAILURE() << "no error";
  } catch (const ScriptError& e) {
    EXPECT_STREQ(e.what(), "InstanceTo: the model has been freed");
  }
  EXPECT_EQ(Entities(), before) << "no copy of a level is left in the world";
}

// A level holding an instance of its own reference, as a level or inside a master:
// the instance inside a new copy comes without levels, where it instanced again
// without end.
TEST_F(ModelTest, ALevelHoldingItsOwnInstanceIsCopiedOnce) {
  const std::string crate = Family("crate", {0});
  Ref<TModel> m = LoadModel(crate, nullptr);
  ASSERT_TRUE(m);
  Ref<TModelRef> r = m->reference;
  r->AddLODEntity(m.get());
  Ref<TModel> again = LoadModel(crate, nullptr);
  ASSERT_TRUE(again);
  ASSERT_GE(again->LODEntity.size(), 2u);
  auto* inner = DownCast<TModel>(again->LODEntity[1].get());
  ASSERT_TRUE(inner) << "the level is a copy of the model";
  EXPECT_EQ(inner->reference.get(), r.get());
  EXPECT_EQ(LevelName(inner), "") << "the copy inside has no levels";
  EXPECT_EQ(again->LODEntity[0]->GetKey("name", ""), "crate level 0");

  // The same through a master's child; later instances get their levels again.
  r->LOD_count = 1;
  m->SetParent(r->LODEntity[0].get(), 0);
  Ref<TModel> third = LoadModel(crate, nullptr);
  ASSERT_TRUE(third);
  EXPECT_EQ(LevelName(third.get()), "crate level 0");

  // Freeing them all frees the reference, which frees the model among its levels once.
  for (TModel* each : {third.get(), again.get(), m.get()}) each->Free();
  EXPECT_EQ(r->LOD_count, 0);
  EXPECT_TRUE(m->IsFreed());
}

TEST_F(ModelTest, IniKeysAreGivenToEveryInstance) {
  Write("crate.ini",
        "\"Name\" = \"Big Crate\"\r\n"
        "  Mass=5=ignored\n"
        "no equals sign\n"
        "class=Barrel\n"
        "health=10\n"
        "HEALTH=20\n"
        "empty=\n");
  Ref<TModel> m = LoadModel(Family("crate", {0}), nullptr);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetKey("name", ""), "Big Crate");
  EXPECT_EQ(m->GetKey("mass", ""), "5");
  EXPECT_EQ(m->GetKey("health", ""), "20");
  EXPECT_EQ(m->GetKey("class", ""), "Model");
  EXPECT_EQ(m->keys.count("empty"), 0u);
  EXPECT_EQ(m->keys.count("no equals sign"), 0u);
  EXPECT_EQ(m->FindChild("Big Crate"), m.get());
  EXPECT_EQ(m->FindChild("crate level 0"), m->LODEntity[0].get());
}

// A key file of exactly the limit gives its keys (its last line without a line end); one
// byte more gives none and a warning, and a 3 GiB one (a hole in a sparse file) is
// refused unread. The model loads in every case.
TEST_F(ModelTest, KeyFilesBeyondTheLimitGiveNoKeys) {
  std::string exact = "colour=red\n";
  exact += std::string(kMaxModelKeyFile - exact.size() - 7, ';') + "\nmass=5";
  ASSERT_EQ(exact.size(), kMaxModelKeyFile);
  const struct {
    const char* name;
    std::string bytes;
    int64_t size;  // with zeros after the bytes
    bool keys;
  } cases[] = {
      {"exact", exact, int64_t(exact.size()), true},
      {"over", exact, int64_t(exact.size()) + 1, false},
      {"huge", exact, int64_t{3} << 30, false},
  };
  for (const auto& c : cases) {
    const std::string path = Family(c.name, {0});
    WriteWithZeroTail(dir / (std::string(c.name) + ".ini"), c.bytes, c.size);
    LogCapture log;
    Ref<TModel> m;
    const ReadCost cost = MeasureRead(c.name, std::chrono::seconds(20), [&] { m = LoadModel(path, nullptr); });
    ASSERT_TRUE(m) << c.name;
    EXPECT_EQ(m->GetKey("colour", ""), c.keys ? "red" : "") << c.name;
    EXPECT_EQ(m->GetKey("mass", ""), c.keys ? "5" : "") << c.name;
    EXPECT_EQ(log.Count("Warning: Model key file \""), c.keys ? 0 : 1) << c.name;
    EXPECT_EQ(log.Count(std::string(c.name) + ".ini\" is larger than 1048576 bytes."), c.keys ? 0 : 1) << c.name;
    EXPECT_LT(cost.bytesRead, int64_t(kMaxModelKeyFile) + (1 << 20)) << c.name;
  }
}

TEST_F(ModelTest, TheCollisionCacheIsWrittenOnceThenRead) {
  namespace fs = std::filesystem;
  const std::string crate = Family("crate", {0});
  const std::string phy = dir / "crate.phy";
  Ref<TModel> m = LoadModel(crate, nullptr);
  ASSERT_TRUE(m);
  ASSERT_TRUE(fs::exists(phy));
  const std::string bytes = dir.Read("crate.phy");
  EXPECT_EQ(bytes.substr(0, 4), std::string("\xDC\0\0\0", 4));
  EXPECT_TRUE(m->shape && m->shape->newtonCollision);
  EXPECT_TRUE(m->newtonBody);
  m->Free();
  m = nullptr;
  // The next load reads the cache: a box written in its place becomes the model's shape.
  Ref<TShape> box = CreateShapeBox(4, 4, 4);
  ASSERT_EQ(box->Save(phy), 1);
  const std::string boxBytes = dir.Read("crate.phy");
  Ref<TModel> again = LoadModel(crate, nullptr);
  ASSERT_TRUE(again);
  EXPECT_EQ(dir.Read("crate.phy"), boxBytes) << "not written again";
  Ref<TVec3> hit = New<TVec3>(), normal = New<TVec3>();
  Ref<TVec3> from = New<TVec3>(Vec3f{0, 10, 0.5f}), to = New<TVec3>(Vec3f{0, -10, 0.5f});
  EXPECT_EQ(again->RayCast(from.get(), to.get(), hit.get(), normal.get(), 0, 1), 1);
  EXPECT_NEAR(hit->y, 2, 1e-3) << "the box, not the triangle";
  again->Free();
  again = nullptr;
  // A damaged cache is rebuilt and written again.
  dir.Write("crate.phy", "\xDC\0\0\0garbage");
  Ref<TModel> rebuilt = LoadModel(crate, nullptr);
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(dir.Read("crate.phy").substr(0, 8), bytes.substr(0, 8));
  EXPECT_EQ(dir.Read("crate.phy").size(), bytes.size());
}

TEST_F(ModelTest, TheCollisionCacheAndTheSurfacesAreTheSameWhateverTheThreads) {
  GMFChunk mesh = GMFMeshChunk();
  for (int i = 0; i < 3; ++i) mesh.Add(QuadSoupSurface(46 + 2 * i, float(i)));  // trees built on workers
  GMFChunk file = GMFFileChunk();
  file.Add(std::move(mesh));
  std::string phy[2], surfaces[2];
  for (int run = 0; run < 2; ++run) {
    SetWorkerThreadCount(run == 0 ? 1 : 8);
    const std::string name = "soup" + std::to_string(run);
    Ref<TModel> m = LoadModel(Write(name + ".gmf", file), nullptr);
    ASSERT_TRUE(m);
    phy[run] = dir.Read(name + ".phy");
    surfaces[run] = SurfacesAndTrees(m->LODEntity[0].get());
    m->Free();
  }
  SetWorkerThreadCount(0);
  EXPECT_GT(phy[0].size(), 100000u);
  EXPECT_TRUE(phy[0] == phy[1]) << "the caches differ";
  EXPECT_TRUE(surfaces[0] == surfaces[1]) << "the surfaces or their trees differ";
}

TEST_F(ModelTest, ACacheThatCannotBeSavedIsReportedAndTheModelStillLoads) {
  namespace fs = std::filesystem;
  const std::string crate = Family("crate", {0});
  fs::create_directory(dir / "crate.phy.tmp");  // blocks the temporary file of the save
  fs::create_directory(dir / "crate.phy");      // and the file itself
  Ref<TModel> m = LoadModel(crate, nullptr);
  ASSERT_TRUE(m);
  EXPECT_EQ(log.Count("Warning: Failed to save body \"" + StripExt(AbstractPath(crate)) + ".phy\"."), 1);
  EXPECT_TRUE(m->shape && m->shape->newtonCollision);
}

TEST_F(ModelTest, MissingAndDamagedFilesAreReported) {
  EXPECT_FALSE(LoadModel(dir / "absent.gmf", nullptr));
  EXPECT_EQ(log.Count("Warning: Failed to load model \"" + dir / "absent.gmf" + "\": Path not found."), 1);
  const std::string bad = Write("bad.gmf", GMFTriangleModel().Write().substr(0, 30));
  EXPECT_FALSE(LoadModel(bad, nullptr));
  EXPECT_EQ(log.Count("Warning: Failed to load model."), 1);
  EXPECT_FALSE(FindModelReference(bad));
}

// Its body part joined the group as a body; the model's own part moves it to models.
TEST_F(ModelTest, ANewModelIsAmongItsGroupsModelsNotItsBodies) {
  Ref<TModel> m = New<TModel>();
  EXPECT_TRUE(world->root->models->Contains(m.get()));
  EXPECT_FALSE(world->root->bodies->Contains(m.get()));
}

TEST_F(ModelTest, CopiesShareTheReferenceAndSettersReachEveryLevel) {
  Ref<TModel> m = LoadModel(Family("crate", {0, 1}), nullptr);
  ASSERT_TRUE(m);
  m->SetPositionf(1, 2, 3, 0);
  m->SetKey("team", "red");
  Ref<TEntity> c = m->Copy(0);
  auto* copy = DownCast<TModel>(c.get());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->reference.get(), m->reference.get());
  EXPECT_EQ(m->reference->instancecount, 2);
  EXPECT_EQ(copy->position->Value(), (Vec3f{1, 2, 3}));
  EXPECT_EQ(copy->GetKey("team", ""), "red");
  EXPECT_EQ(LevelName(copy), "crate level 1");

  m->SetColorf(1, 0, 0, 0.5f, 1);
  m->SetCollisionType(3, 1);
  m->SetShadowRange(40, 1);
  m->SetViewDistance(2, 1);
  for (const Ref<TEntity>& level : {m->LODEntity[0], m->LODEntity[1]}) {
    EXPECT_EQ(level->color->Value(), (Vec4f{1, 0, 0, 0.5f}));
    EXPECT_EQ(level->collisiontype, 3);
    EXPECT_EQ(level->shadowdistance, 40);
    EXPECT_EQ(level->viewdistance, 2);
  }
  EXPECT_EQ(copy->LODEntity[0]->collisiontype, 0) << "a copy keeps its own levels";
  m->SetCollisionType(5, 0);
  EXPECT_EQ(m->LODEntity[0]->collisiontype, 3) << "not recursive";

  // Freeing the models frees their levels and, with the last, the reference.
  Ref<TModelRef> r = m->reference;
  Ref<TEntity> level = m->LODEntity[0];
  m->Free();
  EXPECT_TRUE(level->IsFreed());
  EXPECT_EQ(r->instancecount, 1);
  copy->Free();
  EXPECT_EQ(r->LOD_count, 0);
  const std::string path = r->path;
  r = nullptr;
  m = nullptr;
  c = nullptr;
  level = nullptr;
  GCCollect();
  EXPECT_EQ(log.Count("Deleting model reference \"" + path + "\"."), 1);
}

TEST_F(ModelTest, ABoxDroppedOnALoadedFloorRestsOnIt) {
  Ref<TModel> floor = LoadModel(Write("floor.gmf", GMFFloorModel(20, 4)), nullptr);
  ASSERT_TRUE(floor);
  ClearCollisions();
  Collisions(1, 1, 1);
  floor->SetCollisionType(1, 0);
  Ref<TBody> box = CreateBodyBox(1, 1, 1, nullptr);
  box->SetPositionf(2, 3, -1, 0);
  box->SetMass(1);
  box->SetCollisionType(1, 0);
  for (int i = 0; i < 240; ++i) world->Update(1);
  EXPECT_NEAR(box->WorldPosition().y, 0.5f, 0.05f) << "on the floor, not through it";
  EXPECT_LT(box->GetVelocity(1)->Value().Length(), 0.05f) << "at rest";
  ClearCollisions();
}

}  // namespace
}  // namespace gh::test
