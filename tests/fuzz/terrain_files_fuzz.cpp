// A terrain's files read from the input: the raw heightmap reader for three grid sizes
// (taken only at exactly 2 R^2 bytes, and then byte for byte; a refusal changes
// nothing); the input as a heightmap of a terrain, raw and as an image; and as the
// ".vis" side file of a scene's terrain block, whose hidden tiles must be the input's
// zero bytes when its size is right and none otherwise.
#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/engine_globals.h"
#include "foundation/log.h"
#include "scene/scene_terrain.h"
#include "scene/scene_text.h"
#include "scene/world.h"
#include "support/fuzz_support.h"
#include "terrain/terrain.h"
#include "terrain/terrain_answers.h"
#include "terrain/terrain_commands.h"
#include "tests/support/boundaries.h"

using namespace gh;

namespace {

constexpr int kResolution = 8;

void RawReader(const fuzz::MemoryFile& file, size_t size) {
  for (int R : {2, 3, kResolution}) {
    const size_t count = size_t(R) * R * 2;
    std::vector<uint8_t> dest(count, 0xAB);
    const int ok = TTerrain::LoadRaw(file.Url(), dest.data(), int64_t(count));
    if (ok != (size == count ? 1 : 0))
      fuzz::Fail("a raw heightmap taken at the wrong size, or refused at the right one");
    const bool untouched = std::all_of(dest.begin(), dest.end(), [](uint8_t b) { return b == 0xAB; });
    if (!ok && !untouched) fuzz::Fail("a refused raw heightmap changed the samples");
  }
}

void VisibilityFile(const uint8_t* data, size_t size) {
  fuzz::MemoryFile vis("terrain.vis", data, size);
  SceneBlock block;
  block.cls = "terrain";
  block.keys = {{"resolution", std::to_string(kResolution)}, {"hiddentiles", "1"}};
  const int before = currentworld->terrains->Count();
  LoadSceneTerrain(block, nullptr, "incbin::terrain.vxs");
  if (currentworld->terrains->Count() != before + 1) fuzz::Fail("the terrain block made no terrain");
  auto* t = DownCast<TTerrain>(currentworld->terrains->First());
  const size_t tiles = size_t(kResolution) * kResolution;
  const int zeros = size == tiles ? int(std::count(data, data + size, uint8_t(0))) : 0;
  if (t->counthiddentiles != zeros) fuzz::Fail("the hidden tiles are not the zero bytes of the file");
  if (size == tiles)
    for (int x = 0; x < kResolution; ++x)
      for (int y = 0; y < kResolution; ++y)
        if ((t->GetTileVisibility(x, y) == 0) != (data[size_t(x) * kResolution + y] == 0))
          fuzz::Fail("a tile read from another byte than x * R + y");
  t->Free();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Ref<TWorld> world = [] {
    SetLogMode(0);
    fuzz::StartFileModules();
    if (!fuzz::StartPhysicsLibrary()) fuzz::Fail("the physics library does not load");
    static TerrainAnswers terrains;
    static test::UseAnswers<TerrainBoundary> useTerrains(terrains);
    return New<TWorld>();
  }();
  currentworld = world;
  {
    fuzz::MemoryFile raw("heights.raw", data, size);
    RawReader(raw, size);
    fuzz::Rejecting([&] {
      Ref<TTerrain> t = CreateTerrain(kResolution);
      const int ok = t->LoadHeightmap(raw.Url());
      if (ok != (size == size_t(kResolution) * kResolution * 2 ? 1 : 0))
        fuzz::Fail("LoadHeightmap disagrees with LoadRaw");
      if (ok && std::memcmp(t->Samples(), data, size) != 0) fuzz::Fail("the loaded samples are not the file's bytes");
      fuzz::MemoryFile image("heights.png", data, size);
      t->LoadHeightmap(image.Url());
      t->Free();
    });
  }
  fuzz::Rejecting([&] { VisibilityFile(data, size); });
  world->Clear();
  GCCollect();
  return 0;
}
