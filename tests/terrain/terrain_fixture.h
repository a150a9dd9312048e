#pragma once
// Shared by the terrain tests: a fresh current world per test with the engine module
// started, terrains made through CreateTerrain, height fields written by the tests
// themselves, and the grid arithmetic the checks are written in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine_module.h"
#include "foundation/abstract_file_system.h"
#include "foundation/engine_globals.h"
#include "physics/world_creation.h"
#include "platform/object.h"
#include "scene/world.h"
#include "terrain/terrain.h"
#include "terrain/terrain_commands.h"
#include "tests/support/temp_dir.h"

namespace gh::test {

class TerrainTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitEngineModule();
    // The engine's shaders, found by their bare names as in the application folder.
    RegisterAbstractPath(GH_SOURCE_DIR "/data/app/Shaders");
    world = CreateWorld();
    ASSERT_TRUE(world);
    TerrainDetail(0);
  }
  void TearDown() override {
    if (world) world->Clear();
    world = nullptr;
    currentworld = nullptr;
    GCCollect();
  }

  Ref<TTerrain> Make(int resolution) {
    Ref<TTerrain> t = CreateTerrain(resolution);
    EXPECT_TRUE(t) << resolution;
    return t;
  }

  Ref<TWorld> world;
};

// R * R samples from a function of (x, y), little-endian, as a raw file holds them.
inline std::vector<uint16_t> Samples(int R, const std::function<int(int, int)>& e) {
  std::vector<uint16_t> s(size_t(R) * R);
  for (int y = 0; y < R; ++y)
    for (int x = 0; x < R; ++x) s[size_t(y) * R + x] = uint16_t(e(x, y));
  return s;
}

inline std::string Bytes(const std::vector<uint16_t>& s) {
  return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2);
}

}  // namespace gh::test
