#pragma once
// The terrain's script commands: thin functions over TTerrain. A Null terrain never
// reaches them (the binding refuses it); a freed terrain, a layer index outside 0..4
// and a texture index outside 0..1 are script errors.
#include <string>

#include "platform/object.h"

namespace gh {

class TTerrain;
class TTexture;
class TVec3;

int TerrainDetail(int level);
// A terrain of resolution x resolution samples in the current world, initialised; Null
// (with a warning) for a resolution below 2, above 2^26 samples or above the texture
// limit.
Ref<TTerrain> CreateTerrain(int resolution);
int SetTerrainHeight(TTerrain* terrain, int x, int y, float height, int update = 0);
float TerrainHeight(TTerrain* terrain, int x, int y);
float TerrainElevation(TTerrain* terrain, float x, float z);
int UpdateTerrainNormals(TTerrain* terrain, int x, int y, int width, int height);
// index 0 the diffuse texture, 1 the bump map; Null clears the slot.
int SetTerrainTexture(TTerrain* terrain, TTexture* texture, int index, int layer);
int SetTerrainTextureScale(TTerrain* terrain, float scale, int layer);
int SetTerrainTextureRotation(TTerrain* terrain, float rotation, int layer);
int SetTerrainTextureConstraints(TTerrain* terrain, float minslope, float maxslope, float minheight, float maxheight,
                                 int layer);
int SetTerrainTextureMappingMode(TTerrain* terrain, int mode, int layer);
int BlendTerrainTexture(TTerrain* terrain, int x, int y, float alpha, int layer);
int LoadTerrainHeightmap(TTerrain* terrain, const std::string& path);
int SaveTerrainHeightmap(TTerrain* terrain, const std::string& path);
// An image of resolution x resolution texels becomes the alpha map; 0 otherwise (the
// old map stays).
int LoadTerrainAlphaMap(TTerrain* terrain, const std::string& path);
int SaveTerrainAlphamap(TTerrain* terrain, const std::string& path);
// A script's write of `resolution`: refused once the terrain has its height field (the
// arrays are sized by it), so it is set before InitPhysics or Initialize only.
int SetTerrainResolution(TTerrain* terrain, int resolution);
// CalcNormal at world (x, z); not a script command.
Ref<TVec3> TerrainNormal(TTerrain* terrain, float x, float z);

}  // namespace gh
