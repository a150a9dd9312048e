// Scene files ("VXS" text) read from the input: first the text reader alone, whose
// blocks must lie within the input and the nesting bound, and which must read the same
// from a stream whatever size its reads are cut to; then LoadScene into a world
// whose models are stand-in pivots and whose terrains accept every call, so that
// placement, keys, groups, parents, targets and the terrain's side files all run over
// the damaged text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/engine_globals.h"
#include "foundation/log.h"
#include "scene/asset_boundary.h"
#include "scene/scene_file.h"
#include "scene/scene_terrain.h"
#include "scene/terrain_boundary.h"
#include "scene/world.h"
#include "support/fuzz_support.h"
#include "tests/support/boundaries.h"

using namespace gh;

namespace {

// Checks what the reader delivers, and writes it all down so that two reads compare.
class Checker : public SceneTextVisitor {
public:
  explicit Checker(size_t size) : size_(size) {}
  void Begin() override { seen += "<"; }
  void SceneKey(const std::string& key, const std::string& value) override {
    if (key.size() + value.size() > size_) fuzz::Fail("a scene key longer than the input");
    seen += "[" + key + "=" + value + "]";
  }
  void Block(const SceneBlock& block) override { Check(block, 1); }

  std::string seen;

private:
  void Check(const SceneBlock& block, int depth) {
    if (depth > kMaxSceneNesting) fuzz::Fail("blocks nested past the bound");
    if (block.userdata.size() > size_) fuzz::Fail("user data longer than the input");
    if (block.hasUserData == block.userdata.empty()) fuzz::Fail("user data flag and bytes disagree");
    seen += block.cls + "{";
    for (const auto& [k, v] : block.keys) seen += k + "=" + v + "|";
    if (block.hasUserData) seen += "ud:" + block.userdata + "|";
    for (const SceneBlock& nested : block.blocks) Check(nested, depth + 1);
    seen += "}";
  }
  size_t size_;
};

struct StandInModels : AssetBoundary {
  Ref<TEntity> LoadModel(const std::string&, const Mat4f& placement) override {
    Ref<TPivot> model = CreatePivot(nullptr);
    Ref<TMat4> m = New<TMat4>(placement);
    model->SetMatrix(m.get());
    return model;
  }
};

class AcceptingTerrain : public SceneTerrain {
public:
  AcceptingTerrain() : entity_(CreatePivot(nullptr)) {}
  TEntity* Entity() override { return entity_.get(); }
  int LoadHeightmap(const std::string&) override { return 1; }
  void SetBaseTexture(const std::string&) override {}
  int SetLayerTexture(int, int, const std::string&) override { return 1; }
  void SetLayer(int, float, int, float, float) override {}
  void SetLayerColor(int, const Vec4f&) override {}
  void SetLayerConstraints(int, float, float, float, float) override {}
  int LoadAlphaMap(const std::string&, int) override { return 1; }
  void SetTileVisibility(int, int, int) override {}
  void UpdateVisibilityTexture() override {}
  int SetVegetationModel(const std::string&, int) override { return 1; }
  void SetVegetationLayer(int, int, float, float, int) override {}
  void SetVegetationBulkAdd(int) override {}
  void AddVegetationInstance(int, const Mat4f&) override {}
  void ClipVegetation() override {}
  void SetVegetationCollisionType(int, int) override {}

private:
  Ref<TPivot> entity_;
};

struct AcceptingTerrains : TerrainBoundary {
  std::unique_ptr<SceneTerrain> CreateSceneTerrain(int) override { return std::make_unique<AcceptingTerrain>(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Ref<TWorld> world = [] {
    SetLogMode(0);  // damaged files are warnings
    fuzz::StartFileModules();
    static StandInModels models;
    static test::UseAnswers<AssetBoundary> useModels(models);
    static AcceptingTerrains terrains;
    static test::UseAnswers<TerrainBoundary> useTerrains(terrains);
    return New<TWorld>();
  }();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Checker checker(size);
  const bool matched = ReadSceneText(bytes, "input", checker);
  // Read from a stream in pieces of any size, the same text gives the same.
  Checker pieces(size);
  Ref<fuzz::PiecewiseStream> stream = New<fuzz::PiecewiseStream>(data, size, 1 + (size ? data[size - 1] % 200 : 0));
  if (ReadSceneText(stream.get(), "input", pieces) != matched || pieces.seen != checker.seen)
    fuzz::Fail("a stream read in pieces gives another text");
  currentworld = world;
  {
    fuzz::MemoryFile file("scene.vxs", data, size);
    Ref<TPivot> root = LoadScene(file.Url());
    if (root && root->world != world) fuzz::Fail("the scene's root is in another world");
  }
  world->Clear();
  GCCollect();
  return 0;
}
