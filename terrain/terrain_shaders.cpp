/*
 * Builds and caches the terrain's shader programs, one per combination of flags. TerrainFlags
 * reads a terrain's layers into TerrainShaderFlags, Key packs those flags into the cache key, and
 * TerrainShaderDefines turns them into preprocessor text. GetTerrainShader compiles a combination
 * the first time it is asked for and keeps it in a static map until ClearTerrainShaders. The two
 * shadow programs are each loaded at most once between clears. An optional loader hook replaces
 * LoadShader for every load. TerrainValuesScope and BindTerrainMaps set the global values and
 * texture units that the programs read while a terrain is drawn.
 */
#include "terrain/terrain_shaders.h"

#include <unordered_map>

#include "assets/shader.h"
#include "assets/texture.h"
#include "foundation/engine_globals.h"
#include "platform/engine_error.h"
#include "platform/message_box.h"
#include "render/buffer.h"
#include "render/light_commands.h"
#include "terrain/terrain.h"
#include "terrain/terrain_layer.h"

namespace gh {

namespace {

// The loader hook, held in a function-local static so that it exists before first use. It is null
// until SetTerrainShaderLoader is called.
TerrainShaderLoader& Loader() {
  static TerrainShaderLoader loader = nullptr;
  return loader;
}

// Uses the hook when one is set and LoadShader otherwise. Variants and shadow programs both load
// through here.
Ref<TShader> Load(const std::string& vert, const std::string& frag, const std::string& defines, int version) {
  return Loader() ? Loader()(vert, frag, defines, version) : LoadShader(vert, frag, defines, version);
}

// Programs keyed by TerrainShaderFlags::Key; a failed load is stored as a null entry too.
std::unordered_map<uint32_t, Ref<TShader>>& Variants() {
  static std::unordered_map<uint32_t, Ref<TShader>> variants;
  return variants;
}

struct ShadowShaders {
  Ref<TShader> depthOnly, withTiles;
  // The Tried flags mean a failed load is not tried again: the null result is returned until
  // ClearTerrainShaders.
  bool depthOnlyTried = false, withTilesTried = false;
};
ShadowShaders& Shadows() {
  static ShadowShaders shaders;
  return shaders;
}

int ShadowQualitySetting() { return GetShadowQuality(); }

}  // namespace

// Each entry adds one bit in turn: diffuse 0–4, bump 5–9, vertical 10–14, mode 15, hiddenTiles 16,
// baseTexture 17, fit 18–22. For example, diffuse[0] with mode 1 gives 0x8001. Only zero versus
// non-zero matters, so mode 2 sets the same bit as mode 1.
uint32_t TerrainShaderFlags::Key() const {
  uint32_t key = 0;
  int bit = 0;
  auto add = [&](int flag) { key |= uint32_t(flag != 0) << bit++; };
  for (int v : diffuse) add(v);
  for (int v : bump) add(v);
  for (int v : vertical) add(v);
  add(mode);
  add(hiddenTiles);
  add(baseTexture);
  for (int v : fit) add(v);
  return key;
}

TerrainShaderFlags TerrainFlags(TTerrain& terrain, int mode) {
  TerrainShaderFlags f;
  for (int n = 0; n < TTerrain::MaxLayers; ++n) {
    const TTerrainLayer& l = *terrain.layer[size_t(n)];
    f.diffuse[n] = l.texture[0] ? 1 : 0;
    f.bump[n] = l.texture[1] ? 1 : 0;
    f.vertical[n] = l.verticalMapping;
    f.fit[n] = l.fit;
  }
  f.mode = mode;
  // Only whether tiles are hidden matters, not how many.
  f.hiddenTiles = terrain.counthiddentiles != 0;
  f.baseTexture = terrain.basetexture ? 1 : 0;
  return f;
}

// The shadow quality appears in the text but not in the cache key. A cached variant therefore
// keeps the quality it was built with until ClearTerrainShaders.
std::string TerrainShaderDefines(const TerrainShaderFlags& f, int shadowQuality) {
  std::string d = "#define VX_TERRAINLAYERS 5\n";
  if (f.hiddenTiles) d += "#define VX_VISIBILITYMAP\n";
  if (f.baseTexture) d += "#define VX_BASETEXTURE texture12\n";
  for (int n = 0; n < 5; ++n) {
    const std::string i = std::to_string(n);
    if (f.diffuse[n]) d += "#define VX_LAYER" + i + " texture" + std::to_string(2 * n) + "\n";
    if (f.bump[n]) d += "#define VX_BUMPMAP" + i + " texture" + std::to_string(2 * n + 1) + "\n";
  }
  for (int n = 0; n < 5; ++n)
    if (f.fit[n]) d += "#define VX_BLEND" + std::to_string(n) + "\n";
  // The variation map is always defined and names unit 12, the same unit as the base texture.
  d += "#define VX_VARIATIONMAP texture12\n";
  d += "#define VX_LIGHTQUALITY" + std::to_string(shadowQuality) + "\n";
  for (int n = 0; n < 5; ++n)
    if (f.vertical[n]) d += "#define VX_LAYER" + std::to_string(n) + "_VERTICAL\n";
  if (f.mode == 1) d += "#define VX_RENDERTERRAINCOLORMAP\n";
  return d;
}

// A cache hit returns immediately. A miss builds the program with the shadow quality of this
// moment.
TShader* GetTerrainShader(const TerrainShaderFlags& flags) {
  const uint32_t key = flags.Key();
  auto& variants = Variants();
  if (auto it = variants.find(key); it != variants.end()) return it->second.get();
  const char* vert = flags.mode == 1 ? "abstract::terrain_flat.vert" : "abstract::terrain.vert";
  Ref<TShader> shader = Load(vert, "abstract::terrain.frag", TerrainShaderDefines(flags, ShadowQualitySetting()),
                             120);
  // A failed build raises the message box and then RuntimeError.
  if (!shader) {
    Notify("Failed to load shader.", 1);
    RuntimeError("Failed to load shader.");
  }
  variants[key] = shader;
  return shader.get();
}

TShader* GetTerrainShadowShader(bool hiddenTiles) {
  ShadowShaders& s = Shadows();
  // The two programs are selected by reference, so the load below fills the chosen slot and its
  // flag.
  Ref<TShader>& shader = hiddenTiles ? s.withTiles : s.depthOnly;
  bool& tried = hiddenTiles ? s.withTilesTried : s.depthOnlyTried;
  if (!tried) {
    tried = true;
    // Without hidden tiles the fragment stage is the empty string.
    shader = Load("abstract::terrain_shadow.vert", hiddenTiles ? "abstract::terrain_shadow.frag" : "", "", 120);
    if (!shader) Notify("Failed to load shader.", 1);
  }
  return shader.get();
}

void SetTerrainShaderLoader(TerrainShaderLoader loader) { Loader() = loader; }

// Resetting the tried flags lets the next request load the shadow programs again.
void ClearTerrainShaders() {
  Variants().clear();
  Shadows() = ShadowShaders{};
}

// Saves the current global scale and size, then installs this terrain's values. The destructor
// puts the saved values back, so scopes may nest.
TerrainValuesScope::TerrainValuesScope(TTerrain& terrain) : size_(currentterrainsize) {
  for (int i = 0; i < 3; ++i) scale_[i] = currentterrainscale[i];
  const Vec3f s = terrain.scale->Value();
  currentterrainscale[0] = s.x, currentterrainscale[1] = s.y, currentterrainscale[2] = s.z;
  currentterrainsize = terrain.size;
}

TerrainValuesScope::~TerrainValuesScope() {
  for (int i = 0; i < 3; ++i) currentterrainscale[i] = scale_[i];
  currentterrainsize = size_;
}

void BindTerrainMaps(TTerrain& terrain, bool colorMap) {
  if (terrain.heightmap) terrain.heightmap->Bind(15);
  if (terrain.normaltexture) terrain.normaltexture->Bind(14);
  if (terrain.alphatexture) terrain.alphatexture->Bind(13);
  if (terrain.basetexture) terrain.basetexture->Bind(12);
  if (terrain.visibilitytexture) terrain.visibilitytexture->Bind(11);
  // The colour map is bound only when it exists and has a first colour buffer.
  if (colorMap && terrain.colormapbuffer && terrain.colormapbuffer->colorbuffer[0])
    terrain.colormapbuffer->colorbuffer[0]->Bind(10);
}

}  // namespace gh
