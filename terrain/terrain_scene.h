#pragma once
// A terrain for a scene file's terrain block (scene/scene_terrain.h), which the loader
// drives through SceneTerrain.
#include <memory>

#include "scene/scene_terrain.h"

namespace gh {

// CreateTerrain(resolution) in the current world; null when it fails.
std::unique_ptr<SceneTerrain> CreateSceneTerrain(int resolution);

}  // namespace gh
