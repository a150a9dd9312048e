// The engine module start-up, run without a window or world: what it registers and
// creates, and that only its first call does anything.
#include "engine/engine_module.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "assets/asset_answers.h"
#include "assets/format_loaders.h"
#include "audio/reverb.h"
#include "audio/sound.h"
#include "foundation/abstract_file_system.h"
#include "foundation/embedded_files.h"
#include "foundation/engine_globals.h"
#include "math/tvec.h"
#include "physics/body_ref.h"
#include "physics/collision_types.h"
#include "physics/shape.h"
#include "platform/incbin.h"
#include "platform/stream_factory.h"
#include "platform/window.h"
#include "render/buffer.h"
#include "render/render_answers.h"
#include "script/lua_state.h"
#include "zip/zip_fixture.h"

namespace gh {
namespace {

// SetUp runs the start-up before every test, but only its first call in the process does anything.
// State that one test changes therefore stays for the later tests, which is why tests here restore
// what they alter.
class EngineModule : public ::testing::Test {
protected:
  void SetUp() override { InitEngineModule(); }
};

// Changes an embedded file, the dds loader, the stipple mask and a collision response, then
// repeats all three start-up calls. Each call returns 0 and none of the changes is overwritten.
TEST_F(EngineModule, SecondCallLeavesEverythingAsItIs) {
  const std::string replacement = "not the font";
  RegisterIncbin("Arial9.ini", replacement.data(), replacement.size());
  RegisterIncbin("noise.dds", replacement.data(), replacement.size());
  Ref<TTextureLoader> dds = TextureLoaders().Find("dds");
  TextureLoaders().Register("dds", New<TTextureLoader>());
  // Start-up leaves this byte at 0x55, as the checkerboard test expects, so 0 is a visible change.
  stipplemask[0][0] = 0;
  Collisions(1, 2, 1);

  EXPECT_EQ(InitEngineModule(), 0);
  EXPECT_EQ(InitAudioModule(), 0);
  EXPECT_EQ(InitEngineSupportModule(), 0);

  EXPECT_EQ(IncbinLen("Arial9.ini"), replacement.size());
  EXPECT_EQ(IncbinLen("noise.dds"), replacement.size());
  EXPECT_NE(TextureLoaders().Find("dds"), dds);
  EXPECT_EQ(stipplemask[0][0], 0);
  EXPECT_EQ(CollisionResponse(1, 2), 1);

  // Put the start-up's state back for the other tests of this process.
  for (const EmbeddedFileList* list : {&kEngineEmbeddedFiles, &kNoiseTextureFiles})
    for (size_t i = 0; i < list->count; ++i)
      RegisterIncbin(list->files[i].name, list->files[i].data, list->files[i].size);
  TextureLoaders().Register("dds", dds);
  stipplemask[0][0] = 0x55;
  ClearCollisions();
}

// Each embedded name opens through the incbin:: protocol while no world exists. The byte counts
// must match exactly, so a truncated or swapped entry fails.
TEST_F(EngineModule, EmbeddedFilesOpenThroughIncbinBeforeAnyWorld) {
  ASSERT_EQ(currentworld, nullptr);
  const std::pair<const char*, size_t> files[] = {
      {"Arial9.dds", 65664},         {"patch1.vertexarray", 50700}, {"patch1.indicearray", 49152},
      {"patch2.vertexarray", 18432}, {"patch2.indicearray", 13812}, {"patch3.vertexarray", 27576},
      {"patch3.indicearray", 4596},  {"patch4.vertexarray", 7056},  {"patch4.indicearray", 2292},
      {"patch5.vertexarray", 3264},  {"patch5.indicearray", 1716},  {"noise.dds", 49280},
  };
  for (const auto& [name, size] : files) {
    std::string bytes;
    ASSERT_TRUE(LoadStreamBytes(std::string("incbin::") + name, bytes)) << name;
    EXPECT_EQ(bytes.size(), size) << name;
  }
  std::string ini;
  ASSERT_TRUE(LoadStreamBytes("incbin::Arial9.ini", ini));
  // An rfind at position 0 works as a starts-with check.
  EXPECT_EQ(ini.rfind("[Header]", 0), 0u);
  // Embedded files are read-only.
  EXPECT_FALSE(WriteStream("incbin::Arial9.ini"));
}

// Nothing but the start-up has run: no world, no window.
TEST_F(EngineModule, FileProtocolsWorkBeforeAnyWorld) {
  ASSERT_EQ(currentworld, nullptr);
  test::TempDir dir;
  dir.Write("Readme.txt", "plain");
  const std::string pak = test::WriteArchive(dir, "data.pak",
                                             {{"Sub/Entry.txt", "zipped"}, {"secret.txt", "hidden", 0, "pw"}});
  ASSERT_EQ(RegisterAbstractPath(dir.path().string()), 0);

  // Readme.txt is found under a lower-case bare name, since abstract names match in any case.
  EXPECT_TRUE(test::ReadsAs("abstract::readme.txt", "plain"));
  EXPECT_TRUE(test::ReadsAs("abstract::entry.txt", "zipped"));  // found inside the pak
  EXPECT_TRUE(test::ReadsAs("zip::" + pak + "//Sub/Entry.txt", "zipped"));
  EXPECT_TRUE(test::ReadsAs("buf::" + (dir / "Readme.txt"), "plain"));
  // The zipe:: form names the archive, the entry and the password, and secret.txt was written with
  // password pw.
  EXPECT_TRUE(test::ReadsAs("zipe::" + pak + "::secret.txt::pw", "hidden"));
  // Removes the registration so that abstract:: names from this folder do not leak into later
  // tests.
  ClearAbstractPaths();
}

TEST_F(EngineModule, LoadersAreRegisteredByExtension) {
  // A single loader object serves raw, r16 and r32, so each lookup returns the same Ref, in either
  // letter case.
  Ref<TTextureLoader> raw = TextureLoaders().Find("raw");
  ASSERT_TRUE(raw);
  EXPECT_TRUE(DownCast<TRAWTextureLoader>(raw.get()));
  EXPECT_EQ(raw->extension, "raw");
  EXPECT_EQ(TextureLoaders().Find("r16"), raw);
  EXPECT_EQ(TextureLoaders().Find("r32"), raw);
  EXPECT_EQ(TextureLoaders().Find("R16"), raw);  // a path's extension in any case

  Ref<TTextureLoader> dds = TextureLoaders().Find("dds");
  ASSERT_TRUE(dds);
  EXPECT_TRUE(DownCast<TDDSTextureLoader>(dds.get()));
  EXPECT_EQ(dds->extension, "dds");

  Ref<TMeshLoader> gmf = MeshLoaders().Find("gmf");
  ASSERT_TRUE(gmf);
  EXPECT_TRUE(DownCast<TGMFMeshLoader>(gmf.get()));
  EXPECT_EQ(gmf->extension, "gmf");

  Ref<TMaterialLoader> mat = MaterialLoaders().Find("mat");
  ASSERT_TRUE(mat);
  EXPECT_TRUE(DownCast<TMatMaterialLoader>(mat.get()));
  EXPECT_EQ(mat->extension, "mat");

  // Registries are kept per asset kind, so dds has no mesh loader, and png has no texture loader
  // at all.
  EXPECT_FALSE(TextureLoaders().Find("png"));
  EXPECT_FALSE(MeshLoaders().Find("dds"));
}

TEST_F(EngineModule, StippleMaskIsAOnePixelCheckerboard) {
  // Each row holds 32 columns in four bytes, leftmost column in the high bit. Column 9 is byte 1
  // shifted right by 6. With 0x55 (01010101), column 0 is 0 and column 1 is 1.
  auto bit = [](int row, int column) { return (stipplemask[row][column / 8] >> (7 - column % 8)) & 1; };
  for (int row = 0; row < 32; ++row) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(stipplemask[row][c], row % 2 == 0 ? 0x55 : 0xAA) << row;
    for (int column = 0; column < 32; ++column) {
      // These bounds keep the neighbour checks inside the 32 by 32 mask.
      if (column + 1 < 32) {
        EXPECT_NE(bit(row, column), bit(row, column + 1));
      }
      if (row + 1 < 32) {
        EXPECT_NE(bit(row, column), bit(row + 1, column));
      }
    }
  }
}

// Without a window: the objects exist, GL is left alone.
TEST_F(EngineModule, MakesTheBackBufferAndTheDrawingState) {
  ASSERT_TRUE(backbuffer);
  EXPECT_EQ(currentbuffer, backbuffer);
  EXPECT_EQ(backbuffer->framebuffer, 0);
  EXPECT_EQ(backbuffer->Width(), 0);  // the size of the window, which is not open
  ASSERT_TRUE(drawcolor);
  EXPECT_EQ(drawcolor->Value(), (Vec4f{1, 1, 1, 1}));
  ASSERT_TRUE(texcoordextent);
  EXPECT_EQ(texcoordextent->Value(), (Vec2f{1, 1}));
  EXPECT_TRUE(bodyrefcache().empty());
  // A later buffer leaves the back buffer current.
  Ref<TBuffer> other = New<TBuffer>();
  EXPECT_EQ(currentbuffer, backbuffer);
}

// Step names must be unique. Steps without classInfo are counted and checked for duplicates but
// skip the class lookup.
TEST_F(EngineModule, ClassRowsNameTheClassesTheyRegister) {
  std::set<std::string> names;
  for (const ClassStep& step : EngineClassSteps()) {
    EXPECT_TRUE(names.insert(step.name).second) << "twice: " << step.name;
    if (!step.classInfo) continue;
    const ClassInfo* info = step.classInfo();
    EXPECT_STREQ(info->name, step.name);
    EXPECT_EQ(ClassForName(step.name), info) << step.name;
  }
  // The total includes steps that carry no classInfo.
  EXPECT_EQ(names.size(), 86u);
}

TEST_F(EngineModule, TheAudioModuleLeavesItsClassesPresetsAndHookInPlace) {
  for (const char* name :
       {"TAudioSample", "TSource", "TSoundReference", "TSound", "TListener", "EAXREVERBPROPERTIES"})
    EXPECT_TRUE(ClassForName(name)) << name;
  EXPECT_EQ(ReverbPresets().size(), 113u);
  // No pending start-up step may mention audio, so the audio module's work is all done.
  for (const std::string& step : PendingStartupSteps()) EXPECT_EQ(step.find("audio"), std::string::npos) << step;
}

TEST_F(EngineModule, TheStartUpConnectsTheRenderersAnswers) {
  EXPECT_NE(dynamic_cast<RenderAnswers*>(&RenderBoundary::Get()), nullptr);
}

TEST_F(EngineModule, TheStartUpConnectsTheAssetAnswers) {
  EXPECT_NE(dynamic_cast<AssetAnswers*>(&AssetBoundary::Get()), nullptr);
}

TEST_F(EngineModule, EveryFlipCallsTheScriptFlipHook) {
  // InitScripting creates GlobalLuaState, and DoString returns 1 when a chunk runs without error.
  InitScripting(0);
  ASSERT_TRUE(GlobalLuaState);
  ASSERT_EQ(GlobalLuaState->DoString("flips = 0 function FlipHook() flips = flips + 1 end"), 1);
  Flip(0);
  Flip(0);
  ASSERT_EQ(GlobalLuaState->DoString("assert(flips == 2)"), 1);
  // A hook that fails is reported and the flip goes on.
  ASSERT_EQ(GlobalLuaState->DoString("function FlipHook() error('broken hook') end"), 1);
  // A hook error does not change the return value of Flip.
  EXPECT_EQ(Flip(0), 0);
  // The Lua state is dropped so that later tests start without a script state.
  GlobalLuaState = nullptr;
}

}  // namespace
}  // namespace gh
