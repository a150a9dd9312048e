// Sectors: the grid, the sectors holding a sample, their bounds, the level of detail by
// distance, the queues of visible sectors; and the counts of hidden tiles.
#include "terrain/sector.h"
#include "terrain/terrain_batch.h"
#include "tests/terrain/terrain_fixture.h"

namespace gh::test {
namespace {

std::vector<std::pair<int, int>> SectorsOf(TTerrain& t, int x, int y) {
  TSector* out[4] = {};
  const int n = t.GetSectorAtPoints(x, y, out, 4);
  std::vector<std::pair<int, int>> found;
  for (int k = 0; k < n; ++k) found.emplace_back(out[k]->px, out[k]->py);
  std::sort(found.begin(), found.end());
  return found;
}

using Cells = std::vector<std::pair<int, int>>;

TEST_F(TerrainTest, SectorTables) {
  Ref<TTerrain> t = Make(128);
  ASSERT_EQ(t->sectors, 2);
  EXPECT_EQ(t->sector.size(), 4u);
  EXPECT_FLOAT_EQ(t->sectorsize, 64);
  EXPECT_EQ(SectorsOf(*t, 64, 0), (Cells{{0, 0}, {1, 0}}));
  EXPECT_EQ(SectorsOf(*t, 0, 64), (Cells{{0, 0}, {0, 1}}));
  EXPECT_EQ(SectorsOf(*t, 64, 64), (Cells{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
  EXPECT_EQ(SectorsOf(*t, 65, 70), (Cells{{1, 1}}));
  EXPECT_EQ(SectorsOf(*t, 127, 127), (Cells{{1, 1}}));
  EXPECT_EQ(t->VertexIsSeam(64, 10), 1);
  EXPECT_EQ(t->VertexIsSeam(63, 10), 0);
  // The script form writes no more than the array it is given.
  EXPECT_EQ(t->GetSectorAtPoints(64, 64, std::vector<TSector*>(1)), 4);
  EXPECT_EQ(t->GetSectorAtPoints(64, 64, std::vector<TSector*>()), 4);
  const TSector& s = *t->SectorAt(1, 0);
  EXPECT_FLOAT_EQ(s.offset.x, 0);
  EXPECT_FLOAT_EQ(s.offset.z, -64);
  EXPECT_FLOAT_EQ(s.aabb.x0, 0);
  EXPECT_FLOAT_EQ(s.aabb.x1, 64);

  // Bounds grow with an edit and shrink only when recomputed.
  SetTerrainHeight(t.get(), 64, 64, 0.5f);
  for (const Ref<TSector>& sec : t->sector) EXPECT_FLOAT_EQ(sec->aabb.y1, 250) << sec->px << sec->py;
  SetTerrainHeight(t.get(), 64, 64, 0);
  EXPECT_FLOAT_EQ(t->SectorAt(0, 0)->aabb.y1, 250);
  t->UpdateSectorAABBs();
  EXPECT_FLOAT_EQ(t->SectorAt(0, 0)->aabb.y1, 0);

  Ref<TTerrain> odd = Make(100);
  ASSERT_EQ(odd->sectors, 1);
  EXPECT_TRUE(SectorsOf(*odd, 80, 10).empty());
  SetTerrainHeight(odd.get(), 80, 10, 1);
  EXPECT_FLOAT_EQ(odd->GetHeight(80, 10), 1);
  EXPECT_FLOAT_EQ(odd->SectorAt(0, 0)->aabb.y1, 0) << "no sector holds the sample";
  odd->SetTileVisibility(80, 10, 0, 1);
  EXPECT_EQ(odd->counthiddentiles, 1);
  EXPECT_EQ(odd->SectorAt(0, 0)->counthiddentiles, 0);

  Ref<TTerrain> small = Make(32);
  EXPECT_EQ(small->sectors, 0);
  EXPECT_EQ(small->VertexIsSeam(0, 0), 0);
  EXPECT_EQ(small->QueueVisibleSectors(SectorView{})->Queued(), 0);
  // A sector's size counts whole sectors only, at Initialize and after a new scale alike:
  // 100 samples make one sector of 100, 32 none (a size of 0, not a division by zero).
  const float twice[3] = {2, 1, 2};
  for (const auto& [terrain, side] : {std::pair{odd.get(), 100.0f}, std::pair{small.get(), 0.0f}}) {
    EXPECT_FLOAT_EQ(terrain->sectorsize, side) << terrain->resolution;
    terrain->SetScale(twice);
    EXPECT_FLOAT_EQ(terrain->sectorsize, 2 * side) << terrain->resolution;
  }
}

TEST_F(TerrainTest, DetailLevelsByDistance) {
  Ref<TTerrain> t = Make(64);
  struct Case {
    int bias;
    float distance;
    int level;
  } cases[] = {
      {0, 0, 0}, {0, 149, 0}, {0, 150, 1}, {0, 449, 2}, {0, 450, 3}, {0, 601, 4},  {0, 1e9f, 4},     {0, NAN, 4},
      {1, 0, 1}, {1, 149, 1}, {1, 150, 2}, {2, 500, 4}, {10, 0, 4},  {-3, 300, 0}, {0, INFINITY, 4},
  };
  for (const Case& c : cases) {
    TerrainDetail(c.bias);
    EXPECT_EQ(t->DetailLevel(c.distance), c.level) << c.bias << " " << c.distance;
  }
  TerrainDetail(0);
  t->LODDistance = 0;
  EXPECT_EQ(t->DetailLevel(10), 4) << "a level-of-detail distance of 0";
}

TEST_F(TerrainTest, VisibleSectorsQueueByLevel) {
  Ref<TTerrain> t = Make(512);
  SectorView view;
  view.box.x0 = view.box.z0 = -1e6f;
  view.box.x1 = view.box.z1 = 1e6f;
  view.viewpoint = Vec3f{-256, 0, -256};  // a corner
  view.renderticks = 7;
  TTerrainBatch* batch = t->QueueVisibleSectors(view);
  ASSERT_EQ(batch, t->terrainbatch.get());
  EXPECT_EQ(batch->Queued(), 64);
  // Centres 32 + 64k from the corner each way: the four nearest lie within 150.
  EXPECT_EQ(batch->container[0].size(), 4u);
  EXPECT_EQ(t->SectorAt(0, 0)->renderTicks, 7);
  EXPECT_FLOAT_EQ(t->SectorAt(0, 0)->dist, 2 * 32 * 32);
  batch->Clear();

  // A fully hidden sector is never queued; a box covering part of the grid limits the
  // sectors looked at.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) t->SetTileVisibility(x, y, 0, 0);
  EXPECT_EQ(t->SectorAt(0, 0)->counthiddentiles, 4096);
  EXPECT_EQ(t->QueueVisibleSectors(view)->Queued(), 63);
  batch->Clear();
  view.box.x0 = view.box.z0 = -256;
  view.box.x1 = view.box.z1 = -200;
  EXPECT_EQ(t->QueueVisibleSectors(view)->Queued(), 3) << "sectors (0..1, 0..1) less the hidden one";
  batch->Clear();
  view.box.x0 = NAN;
  EXPECT_GE(t->QueueVisibleSectors(view)->Queued(), 3) << "a box that is no number covers the grid";
}

TEST_F(TerrainTest, TileVisibilityCounts) {
  Ref<TTerrain> t = Make(128);
  EXPECT_EQ(t->GetTileVisibility(3, 4), 1);
  t->SetTileVisibility(3, 4, 0, 1);
  t->SetTileVisibility(3, 4, 0, 1);
  EXPECT_EQ(t->counthiddentiles, 1) << "hiding twice counts once";
  EXPECT_EQ(t->SectorAt(0, 0)->counthiddentiles, 1);
  EXPECT_EQ(t->GetTileVisibility(3, 4), 0);
  EXPECT_EQ(t->GetVisibilityAtPoint(3 - 64 + 0.4f, 4 - 64 - 0.5f), 0) << "nearest tile, halves up";
  EXPECT_EQ(t->GetVisibilityAtPoint(3 - 64 + 0.5f, 4 - 64), 1);
  EXPECT_EQ(t->GetVisibilityAtPoint(NAN, 0), 1);
  t->SetTileVisibility(3, 4, 7, 1);
  t->SetTileVisibility(3, 4, 1, 1);
  EXPECT_EQ(t->counthiddentiles, 0);
  EXPECT_EQ(t->SectorAt(0, 0)->counthiddentiles, 0);
  t->SetTileVisibility(-1, 4, 0, 1);
  t->SetTileVisibility(128, 4, 0, 1);
  EXPECT_EQ(t->counthiddentiles, 0);

  // Scaled unequally: x by its scale, z by its own.
  t->SetTileVisibility(3, 4, 0, 1);
  t->scale->Set(Vec3f{2, 1, 4});
  EXPECT_EQ(t->GetVisibilityAtPoint((3 - 64) * 2.0f, (4 - 64) * 4.0f), 0);
  EXPECT_EQ(t->GetVisibilityAtPoint((3 - 64) * 4.0f, (4 - 64) * 2.0f), 1);
}

}  // namespace
}  // namespace gh::test
