// TTerrain: tile visibility. Every sample is a tile whose attribute byte in the physics
// height field is 255 (visible) or 0 (hidden): contacts, ray casts and picks pass hidden
// tiles, and the renderer leaves them out while the visibility texture exists (exactly
// while at least one tile is hidden).
#include <GL/glew.h>

#include <cmath>

#include "assets/texture.h"
#include "terrain/sector.h"
#include "terrain/terrain.h"
#include "terrain/terrain_gl.h"

namespace gh {

int TTerrain::SetTileVisibility(int x, int y, int visible, int update) {
  unsigned char* a = Attributes();
  if (!a || x < 0 || y < 0 || x >= resolution || y >= resolution) return 0;
  unsigned char& tile = a[size_t(y) * resolution + x];
  TSector* s = SectorAt(x / kSectorResolution, y / kSectorResolution);
  if (visible == 0) {
    if (tile == 0) return 0;
    if (!visibilitytexture) {
      visibilitytexture = CreateTexture(resolution, resolution, 2);
      if (visibilitytexture) {
        visibilitytexture->SetFilter(3);
        visibilitytexture->Clamp(1, 1, 1);
        UpdateVisibilityTexture(-1, -1, -1, -1);
      }
    }
    ++counthiddentiles;
    if (s) ++s->counthiddentiles;
    tile = 0;
  } else {
    if (tile == 255) return 0;
    --counthiddentiles;
    if (s) --s->counthiddentiles;
    tile = 255;
  }
  if (counthiddentiles == 0) {
    if (visibilitytexture) visibilitytexture->Free();
    visibilitytexture = nullptr;
    return 0;
  }
  if (update != 0) UpdateVisibilityTexture(x, y, 1, 1);
  return 0;
}

int TTerrain::GetTileVisibility(int x, int y) {
  const unsigned char* a = Attributes();
  if (!a || resolution < 1) return 1;
  const int last = resolution - 1;
  x = x < 0 ? 0 : (x > last ? last : x);
  y = y < 0 ? 0 : (y > last ? last : y);
  return a[size_t(y) * resolution + x] == 255 ? 1 : 0;
}

int TTerrain::GetVisibilityAtPoint(float x, float z) {
  return GetTileVisibility(NearestTile(x / scale->x), NearestTile(z / scale->z));
}

int TTerrain::NearestTile(float gridOffset) const {
  // Halves go up; a value that is not finite, or far outside, lands on an edge tile. The
  // middle is half the resolution in whole tiles. NOLINTNEXTLINE(bugprone-integer-division)
  const float v = std::floor(gridOffset + float(resolution / 2) + 0.5f);
  if (!(v >= 0)) return 0;
  return v > float(resolution) ? resolution : int(v);
}

int TTerrain::UpdateVisibilityTexture(int x, int y, int w, int h) {
  if (!visibilitytexture || !Attributes()) return 0;
  TerrainTextureUnit unit(11, *visibilitytexture);
  if (x == -1 && y == -1) {
    UploadTexels(GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, resolution, Attributes(), 1);
  } else {
    UploadTexelRect(GL_LUMINANCE, GL_UNSIGNED_BYTE, resolution, Attributes(), 1, x, y, w, h);
  }
  return 0;
}

}  // namespace gh
