// LoadMesh: a file is read once into the loading world and copied out; the raw flag reads
// it again each time; the messages; the converters this platform lacks; LoadAnimation.
#include "assets/mesh_loading.h"

#include <filesystem>

#include "assets/cached_loading.h"
#include "assets/mesh_reference.h"
#include "foundation/abstract_file_system.h"
#include "scene/pivot.h"
#include "tests/assets/gmf_fixtures.h"

namespace gh::test {
namespace {

// TearDown clears the abstract paths that tests register, so none leaks into the next test.
class MeshLoadingTest : public GMFTest {
protected:
  void TearDown() override {
    ClearAbstractPaths();
    GMFTest::TearDown();
  }
  // Sets a file's modification time `seconds` from now.
  void Age(const std::string& path, int seconds) {
    namespace fs = std::filesystem;
    // A negative count makes the file older than now, a positive one newer.
    fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::seconds(seconds));
  }
};

TEST_F(MeshLoadingTest, AFileIsReadOnceAndCopiedIntoTheCallersWorld) {
  const std::string path = Write("crate.gmf", GMFTriangleModel());
  Ref<TPivot> parent = CreatePivot(nullptr);
  Ref<TMesh> a = LoadMesh(path, nullptr, 0);
  Ref<TMesh> b = LoadMesh(path, parent.get(), 0);
  ASSERT_TRUE(a && b);
  // Logged only once: the second call copies from the cached master instead of reading the file
  // again.
  EXPECT_EQ(log.Count("Loading mesh \"" + AbstractPath(path) + "\"..."), 1);
  EXPECT_EQ(currentworld.get(), world.get()) << "the loading world is current only during the load";
  EXPECT_EQ(a->world.get(), world.get());
  EXPECT_EQ(b->parent.get(), parent.get());
  ASSERT_TRUE(a->reference);
  EXPECT_EQ(a->reference.get(), b->reference.get());
  // Two copies hold the reference, while the master itself lives in a separate loading world.
  EXPECT_EQ(a->reference->instancecount, 2);
  EXPECT_EQ(a->reference->mesh->world.get(), loadingworld.get());
  EXPECT_NE(loadingworld.get(), world.get());
  EXPECT_EQ(a->GetSurface(1), a->reference->mesh->GetSurface(1)) << "copies share the surfaces";

  // Freeing every copy frees the master; collection destroys the record.
  a->Free();
  // With one copy left the record is still found; freeing the last copy removes it.
  EXPECT_TRUE(TMeshReference::Find(path));
  b->Free();
  EXPECT_FALSE(TMeshReference::Find(path));
  a = b = nullptr;
  GCCollect();
  // Collection logs the deletion once the handles are dropped.
  EXPECT_EQ(log.Count("Deleting mesh reference \"" + AbstractPath(path) + "\""), 1);
  ASSERT_TRUE(LoadMesh(path, nullptr, 0));
  EXPECT_EQ(log.Count("Loading mesh"), 2) << "loaded again once nothing holds it";
}

TEST_F(MeshLoadingTest, TheRawFlagReadsTheFileEachTimeIntoTheCurrentWorld) {
  const std::string path = Write("crate.gmf", GMFTriangleModel());
  // Each raw load reads the file, so the log counts two. It creates no reference, and the two
  // meshes get separate surfaces.
  Ref<TMesh> a = LoadMesh(path, nullptr, kMeshLoadRaw);
  Ref<TMesh> b = LoadMesh(path, nullptr, kMeshLoadRaw);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(log.Count("Loading mesh"), 2);
  EXPECT_FALSE(a->reference);
  EXPECT_EQ(a->world.get(), world.get());
  EXPECT_NE(a->GetSurface(1), b->GetSurface(1));
  EXPECT_FALSE(TMeshReference::Find(path));
}

TEST_F(MeshLoadingTest, Messages) {
  // The first 40 bytes of a valid file, enough to reach the mesh loader and make it fail.
  const std::string damaged = Write("broken.gmf", GMFTriangleModel().Write().substr(0, 40));
  const std::string other = Write("crate.obj", "o crate\n");
  struct Case {
    std::string path;
    int flags;
    std::string message;
  };
  // Outside every registered path, so its message shows the path as given, while the others show
  // the AbstractPath form.
  const std::string missing = dir / "missing.gmf";
  for (const Case& c :
       {Case{missing, 0, "Warning: Failed to load mesh \"" + missing + "\": Path not found."},
        Case{other, 1,
             "Warning: Failed to load mesh \"" + AbstractPath(other) + "\": No loader available for extension."},
        Case{damaged, 1, "Warning: Failed to load mesh \"" + AbstractPath(damaged) + "\": Mesh loader failed."}}) {
    EXPECT_FALSE(LoadMesh(c.path, nullptr, c.flags)) << c.path;
    EXPECT_EQ(log.Count(c.message), 1) << c.message;
  }
  // kLoadQuiet suppresses the warning, so the count stays at 1.
  EXPECT_FALSE(LoadMesh(missing, nullptr, kLoadQuiet));
  EXPECT_EQ(log.Count("Path not found."), 1) << "quiet";
}

TEST_F(MeshLoadingTest, ConvertersAreMissingButANewerGMFIsUsed) {
  const std::string fbx = Write("walker.fbx", "not a model");
  const std::string gmf = Write("walker.gmf", GMFTriangleModel());
  // The source is older than the GMF beside it, so the GMF loads and no conversion runs.
  Age(fbx, -100);
  EXPECT_TRUE(LoadMesh(fbx, nullptr, 0));
  EXPECT_EQ(log.Count("Converted GMF file is newer than source file.  No conversion will be performed."), 1);

  // The source is newer: the converter would run, and this platform has none.
  Age(fbx, 100);
  // Returns 0 when the converter tool is absent and leaves the existing GMF in place.
  EXPECT_EQ(ConvertFBXToGMF(fbx), 0);
  EXPECT_EQ(log.Count("Converting mesh \"" + fbx + "\"..."), 1);
  EXPECT_EQ(log.Count("Warning: fbx2gmf.exe not found."), 1);
  EXPECT_TRUE(std::filesystem::exists(gmf)) << "nothing is deleted";
  const std::string dae = Write("walker.dae", "<collada/>");
  Age(dae, 100);
  // A DAE goes through dae2fbx first; with that tool absent the load fails.
  EXPECT_FALSE(LoadMesh(dae, nullptr, 0));
  EXPECT_EQ(log.Count("Warning: dae2fbx.exe not found."), 1);
}

TEST_F(MeshLoadingTest, LoadAnimationAddsTheFilesSequences) {
  GMFChunk walk = GMFFileChunk();
  GMFChunk mesh = GMFMeshChunk();
  // Three translation keys along x at 0, 4 and 8.
  mesh.Add(GMFAnimationKeysChunk({GMFTranslation(0, 0, 0), GMFTranslation(4, 0, 0), GMFTranslation(8, 0, 0)}));
  mesh.Add(GMFTriangleSurface({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}));
  walk.Add(std::move(mesh));
  Write("walk.gmf", walk);
  RegisterAbstractPath(dir.path().string());
  Ref<TPivot> actor = CreatePivot(nullptr);
  const int entities = Entities();
  // Returns 1 on success. The file's keys become sequence 1, three frames long.
  EXPECT_EQ(actor->LoadAnimation("abstract::walk.gmf"), 1);
  EXPECT_EQ(actor->CountAnimations(), 2);
  EXPECT_EQ(actor->AnimationLength(1), 3);
  EXPECT_EQ(Entities(), entities) << "the file's tree is gone again";
  EXPECT_EQ(log.Count("Failed to load material"), 0) << "surfaces are skipped";
  // Frame 0.5 of sequence 1 lies halfway between the keys at 0 and 4, so x is 2.
  actor->Animate(0.5f, 1, 0, 0);
  EXPECT_EQ(actor->position->x, 2);

  // A missing file returns 0 and a failed conversion returns -1; neither adds a sequence.
  EXPECT_EQ(actor->LoadAnimation("abstract::run.gmf"), 0) << "nothing to load";
  Write("walk.fbx", "fbx");
  Age(dir / "walk.fbx", 100);
  EXPECT_EQ(actor->LoadAnimation(dir / "walk.fbx"), -1) << "the conversion fails";
  EXPECT_EQ(actor->CountAnimations(), 2);
}

}  // namespace
}  // namespace gh::test
