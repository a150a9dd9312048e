#pragma once
// What the framework's renderer asks of subsystems built above it or after it: the
// terrains' level-of-detail bias and the lights' shadow quality, which the water
// reflection lowers while it renders. While an entry is unset the reflection renders
// without that change.
namespace gh {

struct RendererHooks {
  // TerrainDetail: the level-of-detail bias of every terrain sector.
  int (*terrainDetail)(int level) = nullptr;
  // The global shadow quality (SetShadowQuality) and its current value.
  int (*setShadowQuality)(int quality) = nullptr;
  int (*shadowQuality)() = nullptr;
};

RendererHooks& TheRendererHooks();

}  // namespace gh
