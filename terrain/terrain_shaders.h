#pragma once
// The terrain's shader variants: one program per combination of 23 layer and terrain
// flags, built once with its preprocessor defines and kept for the run; the two shadow
// programs; and the values every terrain program reads.
#include <cstdint>
#include <string>

#include "platform/object.h"

namespace gh {

class TShader;
class TTerrain;

// The flags of a variant. Any non-zero value counts as set.
struct TerrainShaderFlags {
  int diffuse[5] = {};   // layer n has a diffuse texture
  int bump[5] = {};      // layer n has a bump map
  int vertical[5] = {};  // layer n's vertical mapping
  int mode = 0;          // 0 the drawn terrain, 1 the flat colour map
  int hiddenTiles = 0;
  int baseTexture = 0;
  int fit[5] = {};

  // The 23 flags as bits, in the order above.
  uint32_t Key() const;
};

// The flags of a terrain's current layers, tiles and base texture.
TerrainShaderFlags TerrainFlags(TTerrain& terrain, int mode);

// The constraint rows the shaders get ("layerconstraints"): for layers 1 to 4 (min
// slope, max slope, min height, max height), limits at their defaults widened so that
// they exclude nothing (slope 0 to -10, 90 to 100, height 0 to -10, the altitude to the
// altitude + 10); the fifth row zero.
void TerrainLayerConstraints(TTerrain& terrain, float rows[20]);

// The define text of a variant ("#define VX_TERRAINLAYERS 5\n" first), with the shadow
// quality frozen into its light-quality line.
std::string TerrainShaderDefines(const TerrainShaderFlags& flags, int shadowQuality);

// The cached program of a combination, built on first use from "abstract::terrain.vert"
// (mode 0) or "abstract::terrain_flat.vert" (mode 1) and "abstract::terrain.frag" with
// the shadow quality of that moment. A combination that cannot be built shows the
// serious message box "Failed to load shader." and ends the program.
TShader* GetTerrainShader(const TerrainShaderFlags& flags);
// The shadow-pass program: "abstract::terrain_shadow.vert" alone, or with
// "abstract::terrain_shadow.frag" (which leaves hidden tiles out) while tiles are hidden.
// Loaded once each; Null (after the serious message box) when it cannot be loaded.
TShader* GetTerrainShadowShader(bool hiddenTiles);

// Tests build variants through their own loader; nullptr restores LoadShader.
using TerrainShaderLoader = Ref<TShader> (*)(const std::string& vert, const std::string& frag,
                                             const std::string& defines, int version);
void SetTerrainShaderLoader(TerrainShaderLoader loader);
// Forgets every cached variant and shadow program.
void ClearTerrainShaders();

// While it lives, the engine uniforms "terrainscale" and "terrainsize" of every program
// enabled are those of the terrain (the values of the last terrain initialised or
// rescaled come back afterwards).
class TerrainValuesScope {
public:
  explicit TerrainValuesScope(TTerrain& terrain);
  ~TerrainValuesScope();
  TerrainValuesScope(const TerrainValuesScope&) = delete;
  TerrainValuesScope& operator=(const TerrainValuesScope&) = delete;

private:
  float scale_[3];
  float size_;
};

// Binds the terrain's maps on their units: the heightmap (15), normal map (14), alpha
// map (13), base texture (12), visibility texture (11) and colour map (10), whichever
// exist (the colour map only when asked: not while it is being drawn). Unit 0 is
// active afterwards.
void BindTerrainMaps(TTerrain& terrain, bool colorMap);

}  // namespace gh
