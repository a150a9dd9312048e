// A scene terrain block's vegetation instance file (".dat": 64-byte records of 16
// little-endian floats, no header) read from the input into a layer with a model and
// collision: every whole record of finite numbers becomes an instance, the rest (a cut
// tail, numbers that are not finite) are dropped, proxies are made for what was taken,
// and the bulk-add switch is off again afterwards.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/engine_module.h"
#include "foundation/abstract_file_system.h"
#include "foundation/engine_globals.h"
#include "foundation/log.h"
#include "physics/world_creation.h"
#include "scene/scene_terrain.h"
#include "scene/scene_text.h"
#include "scene/world.h"
#include "support/fuzz_support.h"
#include "terrain/quadtree.h"
#include "terrain/terrain.h"
#include "tools/gmf_writer.h"

using namespace gh;

namespace {

constexpr int kRecord = 64;

// The layer's model, written once into a folder of its own that abstract paths find.
void WriteModel() {
  static const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                              ("gh-vegetation-fuzz-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "tree.gmf", std::ios::binary) << tools::GMFBoxModel(1, 4, 1, {0, 255, 0, 255}).Write();
  RegisterAbstractPath(folder.string());
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
}

size_t FiniteRecords(const uint8_t* data, size_t size) {
  size_t n = 0;
  for (size_t at = 0; at + kRecord <= size; at += kRecord) {
    float m[16];
    std::memcpy(m, data + at, kRecord);
    bool finite = true;
    for (float f : m) finite = finite && std::isfinite(f);
    n += finite ? 1 : 0;
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Ref<TWorld> world = [] {
    SetLogMode(0);
    InitEngineModule();
    if (!fuzz::StartPhysicsLibrary()) fuzz::Fail("the physics library does not load");
    Ref<TWorld> w = CreateWorld();
    if (!w || !w->newtonWorld) fuzz::Fail("no world with physics");
    WriteModel();
    return w;
  }();
  currentworld = world;
  {
    fuzz::MemoryFile file("grove_vegetation0.dat", data, size);
    SceneBlock block;
    block.cls = "terrain";
    block.keys = {{"resolution", "64"},
                  {"vegetationmodel0", "tree.gmf"},
                  {"vegetationviewrange0", "100"},
                  {"vegetationcollisiontype0", "1"}};
    fuzz::Rejecting([&] { LoadSceneTerrain(block, nullptr, "incbin::grove.vxs"); });
    if (VegetationBulkLoading != 0) fuzz::Fail("the bulk-add switch stayed on");
    auto* t = DownCast<TTerrain>(world->terrains->First());
    if (!t || !t->quadtree) fuzz::Fail("the terrain block made no terrain");
    if (size_t(t->quadtree->CountInstances(0)) != FiniteRecords(data, size))
      fuzz::Fail("the instances are not the whole records of finite numbers");
    t->Free();
  }
  world->Clear();
  GCCollect();
  return 0;
}
