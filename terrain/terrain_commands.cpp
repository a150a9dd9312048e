/*
 * Script-facing terrain commands, each a thin wrapper that checks its terrain (and, where it takes
 * one, its layer index) before forwarding to a TTerrain method or writing a TTerrainLayer field.
 * Every command that takes a terrain goes through Live, and the layer setters go through Layer,
 * which calls Live first, so a freed terrain is reported before a bad index. CreateTerrain and
 * SetTerrainResolution guard the resolution, which sizes the height field, so it is fixed once
 * samples exist.
 */
#include "terrain/terrain_commands.h"

#include "assets/texture.h"
#include "foundation/log.h"
#include "platform/engine_error.h"
#include "terrain/terrain.h"
#include "terrain/terrain_layer.h"

namespace gh {

namespace {

// Reports a script input error naming the command when the terrain is Null or already freed;
// otherwise hands back the same terrain as a reference.
TTerrain& Live(TTerrain* terrain, const char* command) {
  if (!terrain) ScriptInputError(std::string(command) + ": the terrain is Null");
  if (terrain->IsFreed()) ScriptInputError(std::string(command) + ": the terrain has been freed");
  return *terrain;
}

TTerrainLayer& Layer(TTerrain* terrain, int layer, const char* command) {
  TTerrain& t = Live(terrain, command);
  // Valid indices run from 0 to MaxLayers - 1; the message does not name the command.
  if (layer < 0 || layer >= TTerrain::MaxLayers) ScriptInputError("Invalid terrain layer index.");
  return *t.layer[size_t(layer)];
}

}  // namespace

int TTerrain::ScriptSetHeight(int x, int y, float height, int update) {
  return Live(this, "SetHeight").SetHeight(x, y, height, update);
}

float TTerrain::ScriptGetHeight(int x, int y) { return Live(this, "GetHeight").GetHeight(x, y); }

float TTerrain::ScriptGetElevation(float x, float z) { return Live(this, "GetElevation").GetElevation(x, z); }

int TTerrain::ScriptUpdateNormals(int x, int y, int w, int h) {
  return Live(this, "UpdateNormals").UpdateNormals(x, y, w, h);
}

int TTerrain::ScriptSetAlpha(int x, int y, float alpha, int layer) {
  return Live(this, "SetAlpha").SetAlpha(x, y, alpha, layer);
}

// Only stores the bias in the global TerrainDetailBias; the level is not range-checked and the
// result is always 0.
int TerrainDetail(int level) {
  TerrainDetailBias = level;
  return 0;
}

Ref<TTerrain> CreateTerrain(int resolution) {
  // An out-of-range resolution yields Null with a warning rather than a script error.
  if (!TTerrain::ResolutionAllowed(resolution)) {
    AppLog("CreateTerrain: the resolution " + std::to_string(resolution) + " is out of range.", kLogWarning);
    return nullptr;
  }
  Ref<TTerrain> terrain = New<TTerrain>();
  terrain->resolution = resolution;
  // If Initialize throws a std::exception, the half-built terrain is freed before the exception
  // travels on, so no partial terrain is left behind.
  try {
    terrain->Initialize();
  } catch (const std::exception&) {
    terrain->Free();
    throw;
  }
  return terrain;
}

int SetTerrainHeight(TTerrain* t, int x, int y, float height, int update) {
  return Live(t, "SetTerrainHeight").SetHeight(x, y, height, update);
}

float TerrainHeight(TTerrain* t, int x, int y) { return Live(t, "TerrainHeight").GetHeight(x, y); }

float TerrainElevation(TTerrain* t, float x, float z) { return Live(t, "TerrainElevation").GetElevation(x, z); }

int UpdateTerrainNormals(TTerrain* t, int x, int y, int width, int height) {
  return Live(t, "UpdateTerrainNormals").UpdateNormals(x, y, width, height);
}

int SetTerrainTexture(TTerrain* t, TTexture* texture, int index, int layer) {
  TTerrainLayer& l = Layer(t, layer, "SetTerrainTexture");
  // Slot 0 is the diffuse texture, slot 1 the bump map; a Null texture is stored as is.
  if (index < 0 || index > 1) ScriptInputError("Invalid terrain texture index.");
  l.texture[index] = texture;
  return 0;
}

int SetTerrainTextureScale(TTerrain* t, float scale, int layer) {
  Layer(t, layer, "SetTerrainTextureScale").scale = scale;
  return 0;
}

int SetTerrainTextureRotation(TTerrain* t, float rotation, int layer) {
  Layer(t, layer, "SetTerrainTextureRotation").rotation = rotation;
  return 0;
}

int SetTerrainTextureConstraints(TTerrain* t, float minslope, float maxslope, float minheight, float maxheight,
                                 int layer) {
  TTerrainLayer& l = Layer(t, layer, "SetTerrainTextureConstraints");
  l.minslope = minslope;
  l.maxslope = maxslope;
  l.minheight = minheight;
  l.maxheight = maxheight;
  return 0;
}

int SetTerrainTextureMappingMode(TTerrain* t, int mode, int layer) {
  Layer(t, layer, "SetTerrainTextureMappingMode").verticalMapping = mode;
  return 0;
}

int BlendTerrainTexture(TTerrain* t, int x, int y, float alpha, int layer) {
  return Live(t, "BlendTerrainTexture").SetAlpha(x, y, alpha, layer);
}

int LoadTerrainHeightmap(TTerrain* t, const std::string& path) {
  return Live(t, "LoadTerrainHeightmap").LoadHeightmap(path);
}

int SaveTerrainHeightmap(TTerrain* t, const std::string& path) {
  // SaveHeightmap writes only .raw paths and ignores this second argument.
  return Live(t, "SaveTerrainHeightmap").SaveHeightmap(path, 75);
}

int LoadTerrainAlphaMap(TTerrain* t, const std::string& path) {
  // Any result other than 1 is reported as 0.
  return Live(t, "LoadTerrainAlphaMap").LoadAlphaMap(path, 0) == 1 ? 1 : 0;
}

int SaveTerrainAlphamap(TTerrain* t, const std::string& path) {
  return Live(t, "SaveTerrainAlphamap").SaveAlphaMap(path);
}

int SetTerrainResolution(TTerrain* t, int resolution) {
  // The command name passed here is "resolution", the script field this write comes from.
  TTerrain& terrain = Live(t, "resolution");
  // Initialized or existing samples both mean the grid arrays are already sized by the old
  // resolution.
  if (terrain.Initialized() || terrain.Samples())
    ScriptInputError("resolution: a terrain's resolution cannot change once it has its height field");
  terrain.resolution = resolution;
  return 0;
}

Ref<TVec3> TerrainNormal(TTerrain* t, float x, float z) { return Live(t, "TerrainNormal").CalcNormal(x, z); }

}  // namespace gh
