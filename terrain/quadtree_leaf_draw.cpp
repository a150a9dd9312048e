// A leaf's part of a camera's walk: each visible instance goes into the batch of its
// level of detail (the camera pass draws and clears the layers' batches), and a layer
// with billboards queues the leaf's billboard surface when some of its instances lie
// between the mesh range and the view range.
#include <cmath>

#include "assets/batch.h"
#include "assets/surface.h"
#include "platform/window.h"
#include "terrain/billboard.h"
#include "terrain/quadtree_node.h"
#include "terrain/vegetation.h"

namespace gh {

int TQuadTreeLeaf::Draw(const VegetationView& view, int cull) {
  if (cull && view.camera->FrustumContainsBox(aabb)) cull = 0;
  const Vec3f p = view.position;
  for (int L = 0; L < kLayers; ++L) {
    const int n = instancecount[size_t(L)];
    if (n == 0) continue;
    TVegetationLayer& l = *tree->layer[size_t(L)];
    if (l.lodcount <= 0) continue;
    if (view.light && (l.castshadows == 0 || l.castshadows == 1)) continue;
    const bool billboards = l.usebillboards != 0;
    if (billboards && view.drawBillboards) DrawBillboards(view, l, L);
    // Light cameras stop billboard layers at the mesh range, ordinary ones at the view
    // range; billboard layers leave the instances past their mesh range to billboards.
    float limit = view.light && billboards ? l.MeshRange() : l.viewrange;
    const bool alsoMeshRange = billboards && !view.light;
    const float meshRange = l.MeshRange();
    const LeafLayerInstances& s = *Instances(L);
    const float* centre = s.instancecenter.data();
    const float* radius = s.instanceradius.data();
    const float* matrix = s.instancematrix.data();
    for (int j = 0; j < n; ++j, centre += 3, matrix += 16) {
      const float dx = centre[0] - p.x, dy = centre[1] - p.y, dz = centre[2] - p.z;
      const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
      if (d > limit || (alsoMeshRange && d > meshRange)) continue;
      if (cull && view.CullsSphere(Vec3f{centre[0], centre[1], centre[2]}, radius[j])) continue;
      Ref<TBatch>& batch = l.batch[size_t(l.LevelAt(d))];
      if (!batch) batch = New<TBatch>();
      batch->AddInstance(matrix, nullptr, nullptr);
    }
  }
  return 0;
}

void TQuadTreeLeaf::DrawBillboards(const VegetationView& view, TVegetationLayer& l, int L) {
  if (!l.billboardtexture[0] || !l.billboardtexture[1]) AcquireBillboardAtlases(tree, l);
  LeafLayerInstances& s = *Instances(L);
  if (!s.billboardsurface) {
    BuildBillboard(L);
    if (!s.billboardsurface) return;
    s.billboardsurface->UpdateAABB();
    s.billboardcenter = s.billboardsurface->aabb->Value().Center();
  }
  TBillboard& b = *s.billboardsurface;
  const float d = (view.position - s.billboardcenter).Length(), r = b.aabb->radius;
  // The group is queued whole: the shader hides the quads outside the billboard range.
  if (d + r < l.MeshRange() || d - r >= l.viewrange) return;
  if (b.vertexarray && b.vertexarray->buffer == 0) b.Lock();
  b.distancetocamera = d;
  if (size_t(l.billboarddrawqueuecount) < l.billboarddrawqueue.size())
    l.billboarddrawqueue[size_t(l.billboarddrawqueuecount)] = &b;
  else
    l.billboarddrawqueue.push_back(&b);
  l.billboarddrawqueuecount += 1;
}

int TQuadTreeLeaf::BuildBillboard(int L) {
  const TVegetationLayer& l = *tree->layer[size_t(L)];
  if (l.usebillboards == 0 || l.vegetationobject.empty()) return 0;
  LeafLayerInstances& s = Storage(L);
  Ref<TBillboard> b = New<TBillboard>();
  b->Mode = 7;  // quads
  const float r = LargestHalfExtent(SurfacesBox(l.vegetationobject.back()->surface));
  const int n = instancecount[size_t(L)];
  const int vertices = 4 * n;
  float* position = reinterpret_cast<float*>(b->MakeArray(kRecordPositions, vertices)->data->Buf());
  float* normal = reinterpret_cast<float*>(b->MakeArray(kRecordNormals, vertices)->data->Buf());
  float* uv0 = reinterpret_cast<float*>(b->MakeArray(kRecordTexCoords0, vertices)->data->Buf());
  float* uv1 = reinterpret_cast<float*>(b->MakeArray(kRecordTexCoords1, vertices)->data->Buf());
  float* yAxis = reinterpret_cast<float*>(b->MakeArray(kRecordTangents, vertices)->data->Buf());
  float* zAxis = reinterpret_cast<float*>(b->MakeArray(kRecordBinormals, vertices)->data->Buf());
  static const float corner[4][4] = {{1, 1, 1, -1}, {0, 1, -1, -1}, {0, 0, -1, 1}, {1, 0, 1, 1}};
  for (int j = 0; j < n; ++j) {
    const float* m = InstanceMatrix(L, j);
    const Vec3f c = InstanceCenter(L, j);
    for (int k = 0; k < 4; ++k) {
      const size_t v = 4 * size_t(j) + size_t(k);
      position[3 * v] = c.x, position[3 * v + 1] = c.y, position[3 * v + 2] = c.z;
      normal[3 * v] = m[0], normal[3 * v + 1] = m[1], normal[3 * v + 2] = m[2];
      uv0[2 * v] = corner[k][0], uv0[2 * v + 1] = corner[k][1];
      uv1[2 * v] = corner[k][2] * r, uv1[2 * v + 1] = corner[k][3] * r;
      yAxis[3 * v] = m[4], yAxis[3 * v + 1] = m[5], yAxis[3 * v + 2] = m[6];
      zAxis[3 * v] = m[8], zAxis[3 * v + 1] = m[9], zAxis[3 * v + 2] = m[10];
    }
  }
  if (GraphicsOpen()) b->Lock();
  b->UpdateAABB();
  s.billboardsurface = b;
  return 0;
}

}  // namespace gh
