#pragma once
// Shared by the vegetation tests: the terrain fixture with helpers for the quad tree of
// a terrain, layers given a model box without loading a model, box models written as
// GMF files by the tools' writer, and instance matrices.
#include <array>
#include <string>

#include "assets/batch.h"
#include "foundation/abstract_file_system.h"
#include "terrain/quadtree.h"
#include "terrain/quadtree_node.h"
#include "terrain/vegetation.h"
#include "tests/scene/scene_test_objects.h"
#include "tests/terrain/terrain_fixture.h"
#include "tools/gmf_writer.h"

namespace gh::test {

inline Mat4f At(float x, float y, float z) {
  Mat4f m = Mat4f::Identity();
  m.tx = x, m.ty = y, m.tz = z;
  return m;
}

// A layer with `levels` levels of detail and a model box standing on the origin (x and
// z within +-half, y from 0 to height), without surfaces: enough for the tree's
// routing, counting, bounds and drawing into batches.
inline void GiveLayerBox(TQuadTree& tree, int layer, float half, float height, int levels = 1) {
  TVegetationLayer& l = *tree.layer[size_t(layer)];
  l.aabb = AABBf{};
  l.aabb.x0 = l.aabb.z0 = -half;
  l.aabb.x1 = l.aabb.z1 = half;
  l.aabb.y1 = height;
  l.aabb.Update();
  l.radius = l.aabb.radius;
  l.vegetationobject.clear();
  for (int i = 0; i < levels; ++i) l.vegetationobject.push_back(New<TVegetationObject>());
  l.lodcount = levels;
}

inline int Leaves(TQuadTreeNode& root) {
  int n = 0;
  root.ForEachLeafDo([](TQuadTreeLeaf*, void* count) { return ++*static_cast<int*>(count); }, &n);
  return n;
}

inline int BatchCount(const TVegetationLayer& l, int level) {
  const TBatch* b = l.batch[size_t(level)].get();
  return b ? b->instance_count : 0;
}

inline void ClearBatches(TVegetationLayer& l) {
  for (const Ref<TBatch>& b : l.batch)
    if (b) b->Clear();
}

// "<name>.gmf" (a box of 2 x 2 cells per face, red) and "<name>lod1.gmf" (a plain green
// box of the same size), as the files hold them.
inline std::string TreeModel(float half = 1, float height = 4) {
  return tools::GMFBoxModel(half, height, 2, {255, 0, 0, 255}).Write();
}
inline std::string TreeModelLevel1(float half = 1, float height = 4) {
  return tools::GMFBoxModel(half, height, 1, {0, 255, 0, 255}).Write();
}

class VegetationTest : public TerrainTest {
protected:
  // Writes a file into the test's folder, which abstract paths then find.
  void Write(const std::string& name, const std::string& bytes) {
    dir.Write(name, bytes);
    RegisterAbstractPath(dir.path().string());
  }
  void WriteTreeModel(const std::string& name) {
    Write(name + ".gmf", TreeModel());
    Write(name + "lod1.gmf", TreeModelLevel1());
  }
  TempDir dir{"vegetation"};
};

}  // namespace gh::test
