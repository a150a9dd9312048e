// TSector: bounds and ordering; TTerrain: the sector grid, its lookups and the choice
// of the visible sectors and their levels of detail.
#include "terrain/sector.h"

#include <algorithm>
#include <cmath>

#include "scene/cull_camera.h"
#include "scene/entity.h"
#include "scene/world.h"
#include "terrain/terrain.h"
#include "terrain/terrain_batch.h"

namespace gh {

int TSector::Destroy() {
  // After this, UpdateAABB leaves the box untouched.
  terrain = nullptr;
  return 0;
}

int TSector::Compare(Object* other) {
  auto* s = DownCast<TSector>(other);
  // Never returns 0: equal distances and a non-sector give 1.
  return s && s->dist > dist ? -1 : 1;
}

int TSector::UpdateAABB() {
  if (!terrain) return 0;
  TTerrain& t = *terrain;
  // Both x and z use scale->x, matching the boxes MakeSectors builds.
  const float sx = t.scale->x, half = t.sectorsize / 2;
  aabb.x0 = center.x * sx - half, aabb.x1 = center.x * sx + half;
  aabb.z0 = center.z * sx - half, aabb.z1 = center.z * sx + half;
  const unsigned short* s = t.Samples();
  const int R = t.resolution, last = R - 1;
  int lo = 0, hi = 0;
  if (s) {
    // Starts at the largest 16-bit sample. Without samples, lo and hi stay 0 and the box is flat
    // at height 0.
    lo = 65535;
    // 65 x 65 samples; columns and rows past the grid read its last ones.
    const int x0 = px * TTerrain::kSectorResolution, y0 = py * TTerrain::kSectorResolution;
    // With R 256 and px 3, for example, x0 is 192 and x1 is min(256, 255) = 255, giving 64 columns
    // instead of 65.
    const int x1 = std::min(x0 + TTerrain::kSectorResolution, last),
              y1 = std::min(y0 + TTerrain::kSectorResolution, last);
    for (int y = std::min(y0, last); y <= y1; ++y) {
      const unsigned short* row = s + size_t(y) * R;
      for (int x = std::min(x0, last); x <= x1; ++x) {
        const int e = row[x];
        lo = e < lo ? e : lo;
        hi = e > hi ? e : hi;
      }
    }
  }
  // A sample of 65535 with scale.y 500 gives a height of 500.
  aabb.y0 = float(lo) / 65535.0f * t.scale->y;
  aabb.y1 = float(hi) / 65535.0f * t.scale->y;
  aabb.Update();
  return 0;
}

TSector* TTerrain::SectorAt(int i, int j) const {
  if (i < 0 || j < 0 || i >= sectors || j >= sectors || sector.empty()) return nullptr;
  // Row-major by column: i is px and j is py.
  return sector[size_t(i) * sectors + j].get();
}

// A sample on a sector border lies in two sectors, or in four at a corner. For example, (128, 64)
// gives (2,1), (1,0), (1,1) and (2,0). Candidates past the grid are dropped. The full count is
// returned even when it exceeds capacity, but only capacity entries are written.
int TTerrain::GetSectorAtPoints(int x, int y, TSector** out, int capacity) {
  if (x < 0 || y < 0 || sectors <= 0) return 0;
  const int sx = x / kSectorResolution, sy = y / kSectorResolution;
  const int rx = x - sx * kSectorResolution, ry = y - sy * kSectorResolution;
  int candidates[4][2];
  int n = 0;
  candidates[n][0] = sx, candidates[n][1] = sy, ++n;
  if (sy > 0 && ry == 0) {
    if (sx > 0 && rx == 0) {
      candidates[n][0] = sx - 1, candidates[n][1] = sy - 1, ++n;
      candidates[n][0] = sx - 1, candidates[n][1] = sy, ++n;
    }
    candidates[n][0] = sx, candidates[n][1] = sy - 1, ++n;
  } else if (sx > 0 && rx == 0) {
    candidates[n][0] = sx - 1, candidates[n][1] = sy, ++n;
  }
  int count = 0;
  for (int k = 0; k < n; ++k) {
    TSector* s = SectorAt(candidates[k][0], candidates[k][1]);
    if (!s) continue;
    if (count < capacity) out[count] = s;
    ++count;
  }
  return count;
}

int TTerrain::GetSectorAtPoints(int x, int y, std::vector<TSector*> out) {
  return GetSectorAtPoints(x, y, out.data(), int(out.size()));
}

int TTerrain::VertexIsSeam(int x, int y) {
  TSector* found[4];
  // A seam is a sample shared by more than one sector.
  return sectors > 0 && GetSectorAtPoints(x, y, found, 4) > 1 ? 1 : 0;
}

int TTerrain::UpdateSectorAABBs() {
  for (const Ref<TSector>& s : sector) s->UpdateAABB();
  return 0;
}

int TTerrain::DetailLevel(float distance) const {
  float d = distance / LODDistance / meterspertile + float(TerrainDetailBias);
  // NaN (a distance or setting that is not a number) takes the coarsest patch.
  if (!(d <= 4)) d = 4;
  // Negative values truncate toward zero or to -1, and the clamp keeps the level within
  // 0..kDetailLevels-1. For example, 120 / 50 / 1 + 0 = 2.4 gives level 2.
  const int level = int(std::trunc(std::max(d, -1.0f)));
  return std::clamp(level, 0, kDetailLevels - 1);
}

TTerrainBatch* TTerrain::DetermineVisibleSectors(CullCamera* camera) {
  if (!camera) ScriptInputError("DetermineVisibleSectors: the camera is Null");
  TEntity* e = camera->CameraEntity();
  SectorView view;
  view.camera = camera;
  // The camera entity's box chooses the range of sectors to test.
  view.box = e->aabb->Value();
  view.viewpoint = camera->LODPoint();  // LODPosition when the camera has one, else its position
  view.renderticks = world ? world->renderticks : 0;
  return QueueVisibleSectors(view);
}

TTerrainBatch* TTerrain::QueueVisibleSectors(const SectorView& view) {
  TTerrainBatch* batch = terrainbatch.get();
  if (!batch) return nullptr;
  batch->terrain = this;
  if (sectors <= 0) return batch;
  const float R = float(resolution), n = float(sectors);
  auto index = [&](float v, float scaleAxis, bool low) {
    // Turns a world coordinate into sector units: it divides by the scale, adds R/2 because the
    // grid is centred, then maps R samples onto n sectors. With R 256, n 4 and scale 1, v = -20
    // floors to 1 and v = 70 ceils to 4, which clamps to 3.
    const float f = (v / scaleAxis + R / 2) / R * n;
    const float r = low ? std::floor(f) : std::ceil(f);
    // A box that is not finite covers the whole grid.
    if (!std::isfinite(r)) return low ? 0 : sectors - 1;
    // A box wholly past either edge clamps to an empty range (i0 = n, or i1 = -1), so no sector is
    // queued.
    return low ? int(std::clamp(r, 0.0f, n)) : int(std::clamp(r, -1.0f, n - 1));
  };
  const int i0 = index(view.box.x0, scale->x, true), i1 = index(view.box.x1, scale->x, false);
  const int j0 = index(view.box.z0, scale->z, true), j1 = index(view.box.z1, scale->z, false);
  for (int i = i0; i <= i1; ++i) {
    for (int j = j0; j <= j1; ++j) {
      TSector* s = sector[size_t(i) * sectors + j].get();
      // Sectors with too many hidden tiles are not drawn.
      if (s->counthiddentiles >= kHiddenTilesPerSector) continue;
      s->aabb.Update();
      if (view.camera && view.camera->CullsBox(s->aabb)) continue;
      const Vec3f c = s->aabb.Center();
      const float d2 = (c - view.viewpoint).LengthSquared();
      // The squared distance is stored for Compare, while the detail level uses the true distance.
      s->dist = d2;
      batch->container[size_t(DetailLevel(std::sqrt(d2)))].push_back(s);
      s->renderTicks = view.renderticks;
    }
  }
  return batch;
}

}  // namespace gh
