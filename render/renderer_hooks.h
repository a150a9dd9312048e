#pragma once
// What the framework's renderer asks of the terrains, built above it: their
// level-of-detail bias, which the water reflection lowers while it renders. While the
// entry is unset the reflection renders without that change.
namespace gh {

struct RendererHooks {
  // TerrainDetail: the level-of-detail bias of every terrain sector.
  int (*terrainDetail)(int level) = nullptr;
};

RendererHooks& TheRendererHooks();

}  // namespace gh
