// GenerateVegetation: a layer filled over the terrain's grid. Every random number comes
// from the program's one generator in a fixed order per grid point, so one seed gives
// one vegetation.
#include <algorithm>
#include <cmath>

#include "math/degrees.h"
#include "platform/engine_error.h"
#include "platform/random.h"
#include "scene/pivot.h"
#include "terrain/quadtree.h"
#include "terrain/quadtree_node.h"
#include "terrain/terrain.h"
#include "terrain/vegetation.h"

namespace gh {

namespace {

// One draw between the lower and the upper of the two bounds.
float Draw(float a, float b) { return float(Rnd(std::min(a, b), std::max(a, b))); }

// The grid index bound e / s truncated toward zero, kept within what the grid can hold.
long long GridBound(double v) {
  constexpr double kLimit = 1 << 24;
  return (long long)std::trunc(std::clamp(v, -kLimit, kLimit));
}

}  // namespace

int GenerateVegetation(TTerrain* terrain, int index, int align) {
  if (!terrain) ScriptInputError("GenerateVegetation: the terrain is Null");
  if (!terrain->quadtree || !terrain->quadtree->root)
    ScriptInputError("GenerateVegetation: the terrain has no vegetation (not initialised, or freed)");
  Ref<TTerrain> keepTerrain(terrain);
  Ref<TQuadTree> tree = terrain->quadtree;
  TVegetationLayer& l = tree->Layer(index, "GenerateVegetation");
  const float s = l.density;
  // Nothing to place, or a grid without spacing (which would never end).
  if (l.lodcount <= 0 || !(s > 0) || !std::isfinite(s)) return 0;

  VegetationBulkLoading = 1;
  Ref<TPivot> pivot;
  try {
    const float tilt = align == 0 ? l.randomtilt : 0.0f;
    const int half = terrain->resolution / 2;
    const double e = double(half) * double(terrain->scale->x);
    const long long from = GridBound(-e / s), to = GridBound(e / s);
    for (long long xi = from; xi <= to; ++xi) {
      for (long long zi = from; zi <= to; ++zi) {
        Mat4f m;
        float x, z;
        if (align != 0) {
          x = float(xi) * s + Draw(-s / 2, s / 2);
          z = float(zi) * s + Draw(-s / 2, s / 2);
          if (!pivot) pivot = CreatePivot(nullptr);
          const Vec3f n = terrain->NormalAt(x, z);
          pivot->AlignToVectorf(n.x, n.y, n.z, 2, 1, 0);
          pivot->Turnf(0, Draw(0, 360), 0, 0);
          m = pivot->Matrix();
        } else {
          const float roll = Draw(-tilt, tilt);
          const float pitch = Draw(-tilt, tilt);
          const float yaw = l.randomrotation != 0 ? Draw(0, 360) : 0.0f;
          m = Mat4f::FromYawPitchRoll(yaw, pitch, roll);
          x = float(xi) * s + Draw(-s / 2, s / 2);
          z = float(zi) * s + Draw(-s / 2, s / 2);
        }
        m.tx = x;
        m.tz = z;
        const float scale = Draw(1 - l.randomscale, 1 + l.randomscale);
        for (float* row : {&m.ix, &m.jx, &m.kx})
          for (int c = 0; c < 3; ++c) row[c] *= scale;
        const float y = terrain->GetElevation(x, z);
        m.ty = y;
        if (y < l.minheight - 0.01f || y > l.maxheight) continue;
        if (l.minslope > 0 || l.maxslope < 90) {
          const float ny = std::clamp(terrain->NormalAt(x, z).y, -1.0f, 1.0f);
          const float slope = 90 - float(ASin(ny));
          if (slope < l.minslope || slope > l.maxslope) continue;
        }
        tree->AddInstance(m, index, 0);
      }
      GCCollect();
    }
  } catch (...) {
    VegetationBulkLoading = 0;
    if (pivot) pivot->Free();
    throw;
  }
  VegetationBulkLoading = 0;
  if (TQuadTreeNode* root = tree->root.get()) {
    root->ClipInstances();
    if (pivot) pivot->Free();
    root->RebuildCollision(index, 0);
  } else if (pivot) {
    pivot->Free();
  }
  tree->RebuildBody(index);
  return 0;
}

}  // namespace gh
