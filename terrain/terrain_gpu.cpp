// TTerrain: the GPU copies of the heights and normals and the generated colour map.
#include <GL/glew.h>

#include "assets/material.h"
#include "assets/shader.h"
#include "assets/shader_commands.h"
#include "assets/texture.h"
#include "foundation/engine_globals.h"
#include "platform/window.h"
#include "render/buffer.h"
#include "render/buffer_commands.h"
#include "terrain/terrain.h"
#include "terrain/terrain_batch.h"
#include "terrain/terrain_gl.h"
#include "terrain/terrain_shaders.h"

namespace gh {

// Unit 15 holds the heightmap during the transfer. Passing x = y = -1 respecifies the whole
// texture from the samples and records its format; any other x uploads the clipped rectangle only.
// The result is always 0.
int TTerrain::UpdateHeightmap(int x, int y, int w, int h) {
  if (!heightmap || !Samples()) return 0;
  TerrainTextureUnit unit(15, *heightmap);
  if (x == -1 && y == -1) {
    UploadTexels(heightmapformat, GL_LUMINANCE, GL_UNSIGNED_SHORT, resolution, Samples(), 2);
    heightmap->reference->format = heightmapformat;
  } else {
    UploadTexelRect(GL_LUMINANCE, GL_UNSIGNED_SHORT, resolution, Samples(), 2, x, y, w, h);
  }
  return 0;
}

int TTerrain::GetHeightmap(int x, int, int w, int h) {
  // Only the whole-map readback (x = -1) is done, and y is unused; it overwrites the CPU samples
  // with the texture's contents.
  if (w < 1 || h < 1 || x != -1 || !heightmap || !Samples()) return 0;
  TerrainTextureUnit unit(15, *heightmap);
  ReadTexels(GL_LUMINANCE, GL_UNSIGNED_SHORT, resolution, Samples(), 2);
  return 0;
}

int TTerrain::UpdateNormals(int x, int y, int w, int h) {
  if (!normalbuffer || !heightmap) return 0;
  // The normal filter reads the heights with nearest filtering (mode 3); linear (mode 2) is
  // restored afterwards.
  SetFilterOnUnit(heightmap.get(), 15, 3);
  {
    TerrainBufferPass pass(normalbuffer.get());
    TerrainValuesScope values(*this);
    heightmap->Bind(15);
    SetShader(filter_normals.get());
    // x = -1 redraws the whole normal buffer; otherwise an empty rectangle draws nothing.
    if (x == -1) {
      pass.DrawRect(0, 0, normalbuffer->Width(), normalbuffer->Height());
    } else if (w > 0 && h > 0) {
      pass.DrawRect(x, y, w, h);
    }
    SetShader(nullptr);
  }
  SetFilterOnUnit(heightmap.get(), 15, 2);
  return 0;
}

void TTerrain::ClearNormalMap() {
  if (!normalbuffer) return;
  TerrainBufferPass pass(normalbuffer.get());
  SetShader(nullptr);
  pass.Clear(0.5f, 1, 0.5f, 1);
}

void TTerrain::ClearAlphaMap() {
  if (!alphabuffer) return;
  TerrainBufferPass pass(alphabuffer.get());
  SetShader(nullptr);
  pass.Clear(0, 0, 0, 0);
}

int TTerrain::GenerateColorMap(int mapSize) {
  // Returns 0 whichever way it ends, so a caller cannot tell a skipped run from a finished one.
  if (!initialized_ || !GraphicsOpen()) return 0;
  // A buffer of another size is freed and made again at mapSize.
  if (colormapbuffer && colormapbuffer->Width() != mapSize) {
    colormapbuffer->FreeTextures();
    colormapbuffer = nullptr;
  }
  if (!colormapbuffer) colormapbuffer = CreateBuffer(mapSize, mapSize, 2);
  if (!colormapbuffer) return 0;
  Ref<TTexture> colour = colormapbuffer->colorbuffer[0];
  // Nearest filtering while drawing, linear afterwards; the finished map is left bound on unit 10.
  colour->SetFilter(3);
  {
    TerrainBufferPass pass(colormapbuffer.get());
    pass.Clear(0, 0, 0, 0);  // hidden tiles leave their texels clear
    TerrainValuesScope values(*this);
    BindTerrainMaps(*this, false);
    TTerrainBatch::PrepareTerrainShader(this, 1);
    material->Enable();
    pass.DrawRect(0, 0, mapSize, mapSize);
    material->Disable();
    SetShader(nullptr);
  }
  colour->SetFilter(2);
  colour->Bind(10);
  return 0;
}

}  // namespace gh
