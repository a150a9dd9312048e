// TTerrainBatch::PrepareTerrainShader: the terrain's variant with its uniforms.
#include <cmath>

#include "assets/material.h"
#include "assets/shader.h"
#include "assets/shader_commands.h"
#include "foundation/engine_globals.h"
#include "terrain/terrain.h"
#include "terrain/terrain_batch.h"
#include "terrain/terrain_layer.h"
#include "terrain/terrain_shaders.h"

namespace gh {

namespace {

// Turns degrees into radians: 90 * kDegrees is about 1.5708.
constexpr float kDegrees = 3.14159265358979f / 180.0f;

// Limits at their defaults no longer exclude anything once widened.
float Widened(float v, float limit, float widened) { return v == limit ? widened : v; }

}  // namespace

void TerrainLayerConstraints(TTerrain& t, float rows[20]) {
  const float altitude = t.scale->y;
  for (int i = 0; i < 20; ++i) rows[i] = 0;
  for (size_t n = 1; n < size_t(TTerrain::MaxLayers); ++n) {
    const TTerrainLayer& l = *t.layer[n];
    float* row = rows + 4 * (n - 1);
    row[0] = Widened(l.minslope, 0, -10);
    row[1] = Widened(l.maxslope, 90, 100);
    row[2] = Widened(l.minheight, 0, -10);
    row[3] = Widened(l.maxheight, altitude, altitude + 10);
  }
}

// Collects each layer's scale, rotation, colour and blend, and TerrainLayerConstraints supplies
// the constraint rows. It then picks the variant for the terrain's flags and makes it current. The
// uniforms are set only if it became current. Finally the layer and base textures are bound to the
// units that TerrainShaderDefines names. Returns 0 in every case, including a null terrain.
int TTerrainBatch::PrepareTerrainShader(TTerrain* terrain, int mode) {
  if (!terrain) return 0;
  TTerrain& t = *terrain;
  const float altitude = t.scale->y;
  float scales[5], rotations[10], constraints[20], colours[20], blends[5];
  TerrainLayerConstraints(t, constraints);
  for (size_t n = 0; n < size_t(TTerrain::MaxLayers); ++n) {
    const TTerrainLayer& l = *t.layer[n];
    scales[n] = l.scale;
    // Each rotation goes out as a cos/sin pair in two slots, so 90° becomes about (0, 1).
    rotations[2 * n] = std::cos(l.rotation * kDegrees);
    rotations[2 * n + 1] = std::sin(l.rotation * kDegrees);
    // A layer without a colour counts as opaque white.
    const Vec4f c = l.color ? l.color->Value() : Vec4f{1, 1, 1, 1};
    colours[4 * n] = c.x, colours[4 * n + 1] = c.y, colours[4 * n + 2] = c.z, colours[4 * n + 3] = c.w;
    blends[n] = l.blend;
  }
  TShader* shader = GetTerrainShader(TerrainFlags(t, mode));
  SetShader(shader);
  // A null shader, or one that SetShader did not make current, gets no uniforms. The material
  // still receives the textures and the shader below.
  if (shader && shader->reference && shader == currentshader.get()) {
    TShaderReference& r = *shader->reference;
    if (r.uniform_terrainsize) r.uniform_terrainsize->SetFloat(t.size);
    if (r.uniform_terrainaltitude) r.uniform_terrainaltitude->SetFloat(altitude);
    // Height over ground width: altitude 100, resolution 1024 and 2 meters per tile give 100 /
    // 2048, about 0.049.
    if (r.uniform_terrainaspect)
      r.uniform_terrainaspect->SetFloat(altitude / (float(t.resolution) * t.meterspertile));
    if (r.uniform_layerscale) r.uniform_layerscale->SetFloatArray(scales, 5);
    if (r.uniform_layerrotation) r.uniform_layerrotation->SetVec2(rotations, 5);
    if (r.uniform_layerconstraints) r.uniform_layerconstraints->SetVec4(constraints, 5);
    if (r.uniform_layercolor) r.uniform_layercolor->SetVec4(colours, 5);
    // The blend uniform has no cached field on the reference, so it is looked up by name on each
    // call.
    if (TUniform* u = r.GetUniform("layerblend", 0)) u->SetFloatArray(blends, 5);
  }
  TMaterial& m = *t.material;
  for (int n = 0; n < TTerrain::MaxLayers; ++n) {
    // Layer n uses unit 2n for its diffuse texture and 2n + 1 for its bump map, matching VX_LAYERn
    // and VX_BUMPMAPn.
    m.SetTexture(t.layer[size_t(n)]->texture[0].get(), 2 * n);
    m.SetTexture(t.layer[size_t(n)]->texture[1].get(), 2 * n + 1);
  }
  // Unit 12 is the one VX_BASETEXTURE names.
  if (t.basetexture) m.SetTexture(t.basetexture.get(), 12);
  m.SetShader(shader, 0);
  return 0;
}

}  // namespace gh
