// TQuadTreeLeaf: the instances of each layer in one square: adding and removing them,
// their collision proxies, bounds, region walks, the pick and terrain alignment. Drawing
// and billboards are in terrain/quadtree_leaf_draw.cpp.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "assets/material.h"
#include "assets/surface.h"
#include "math/space_transform.h"
#include "math/tvec.h"
#include "physics/collision_types.h"
#include "physics/physics_library.h"
#include "physics/shape.h"
#include "platform/object.h"
#include "scene/pick_walk.h"
#include "terrain/billboard.h"
#include "terrain/quadtree_node.h"
#include "terrain/terrain.h"

namespace gh {

namespace {

// Gives the mask bit of a layer in the 32-bit collision mask; the layer must be 0..31.
constexpr uint32_t LayerBit(int layer) { return uint32_t(1) << layer; }

// Copies the 16 stored floats of one instance, starting at its matrix, into a Mat4f.
Mat4f MatrixAt(const float* m) {
  Mat4f r;
  std::memcpy(r.data(), m, sizeof(float) * 16);
  return r;
}

// The instance matrix as the physics library and the inverse read it: w column (0, 0, 0, 1).
Mat4f AffineAt(const float* m) {
  Mat4f r = MatrixAt(m);
  r.iw = r.jw = r.kw = 0;
  r.tw = 1;
  return r;
}

// The centre of the layer's model box under the matrix, and the radius of the sphere
// around it that holds the scaled box.
void InstanceSphere(const TVegetationLayer& l, const Mat4f& m, Vec3f& centre, float& radius) {
  const AABBf& b = l.aabb;
  centre = m.TimesPoint(b.Center());
  const Vec3f s = m.Scale();
  // The half extents of the model box are scaled per axis. For example, half extents (1, 2, 1)
  // under a scale of 2 give (2, 4, 2) and a radius of sqrt(24), about 4.9.
  const float sx = s.x * (b.x1 - b.cx), sy = s.y * (b.y1 - b.cy), sz = s.z * (b.z1 - b.cz);
  radius = std::sqrt(sx * sx + sy * sy + sz * sz);
}

AABBf Cube(const Vec3f& c, float r) {
  AABBf b;
  b.x0 = c.x - r, b.y0 = c.y - r, b.z0 = c.z - r;
  b.x1 = c.x + r, b.y1 = c.y + r, b.z1 = c.z + r;
  // Update recomputes the box's derived values from its corners.
  b.Update();
  return b;
}

}  // namespace

TQuadTreeLeaf::TQuadTreeLeaf() = default;
TQuadTreeLeaf::~TQuadTreeLeaf() = default;

LeafLayerInstances& TQuadTreeLeaf::Storage(int layer) {
  // Storage for a layer is made on first use. The index is not checked and must be 0..31.
  std::unique_ptr<LeafLayerInstances>& s = layers_[size_t(layer)];
  if (!s) s = std::make_unique<LeafLayerInstances>();
  return *s;
}

// ---- Adding and removing ---------------------------------------------------------------

int TQuadTreeLeaf::AddInstance(const Mat4f& m, int layer, float minDistance) {
  // The tree has already checked the layer index.
  const TVegetationLayer& l = *tree->layer[size_t(layer)];
  // Collision is marked stale even when the instance is refused below.
  collisioninvalidated |= LayerBit(layer);
  const size_t n = size_t(instancecount[size_t(layer)]);
  // Spacing is tested in x and z only, and only against this leaf's instances of the same layer,
  // with squared lengths. For example, minDistance 2 and an existing instance 1 away in x and 1 in
  // z give 2 < 4, so the new instance is refused.
  if (minDistance > 0 && n > 0) {
    const float* mat = Storage(layer).instancematrix.data();
    const float limit = minDistance * minDistance;
    for (size_t j = 0; j < n; ++j) {
      const float dx = mat[16 * j + 12] - m.tx, dz = mat[16 * j + 14] - m.tz;
      if (dx * dx + dz * dz < limit) return 0;
    }
  }
  LeafLayerInstances& s = Storage(layer);
  // The arrays grow geometrically (ClipInstances trims them after a bulk add).
  if (s.instancematrix.size() < 16 * (n + 1)) s.instancematrix.resize(16 * (n + 1));
  // The new instance takes slot n in all three arrays (matrix, centre, radius), so they share one
  // index.
  std::memcpy(s.instancematrix.data() + 16 * n, m.data(), sizeof(float) * 16);
  Vec3f c;
  float r;
  InstanceSphere(l, m, c, r);
  if (s.instancecenter.size() < 3 * (n + 1)) s.instancecenter.resize(3 * (n + 1));
  s.instancecenter[3 * n] = c.x, s.instancecenter[3 * n + 1] = c.y, s.instancecenter[3 * n + 2] = c.z;
  if (s.instanceradius.size() < n + 1) s.instanceradius.resize(n + 1);
  s.instanceradius[n] = r;

  // The counts rise below, so the box still sees the leaf as it was.
  const bool empty = totalinstances == 0, valid = aabbinvalid == 0;
  InvalidateAABB();
  // The first instance starts the box from its bounding cube, and a valid box grows by that cube.
  // A box already stale stays stale until UpdateAABB.
  if (empty) {
    aabb = Cube(c, r);
    aabbinvalid = 0;
  } else if (valid) {
    aabb.Add(Cube(c, r));
    aabb.Update();
    aabbinvalid = 0;
  }
  // The first instance of this layer in the leaf changes the view distances.
  if (n == 0) InvalidateViewDistance();
  FreeBillboards(layer);
  IncrementInstanceCounter(layer);
  return 0;
}

// Trims each layer's arrays to exactly its count; layers with no instances keep whatever arrays
// they have.
int TQuadTreeLeaf::ClipInstances() {
  for (int L = 0; L < kLayers; ++L) {
    const size_t c = size_t(instancecount[size_t(L)]);
    LeafLayerInstances* s = layers_[size_t(L)].get();
    if (c == 0 || !s) continue;
    s->instancematrix.resize(16 * c);
    s->instancematrix.shrink_to_fit();
    s->instancecenter.resize(3 * c);
    s->instancecenter.shrink_to_fit();
    s->instanceradius.resize(c);
    s->instanceradius.shrink_to_fit();
  }
  return 0;
}

// Without a tree or a scene collision, the proxy pointers are only dropped, not destroyed.
void TQuadTreeLeaf::DestroyProxies(int layer) {
  LeafLayerInstances* s = layers_[size_t(layer)].get();
  if (!s || s->instanceproxy.empty()) return;
  const TShape* scene = tree ? tree->layer[size_t(layer)]->scene.get() : nullptr;
  for (TNewtonSceneProxy* p : s->instanceproxy)
    if (p && scene && scene->newtonCollision) NewtonSceneCollisionDestroyProxy(scene->newtonCollision, p);
  s->instanceproxy.clear();
}

// Out-of-range layers or indices are ignored. Erasing shifts every later instance down by one, so
// their indices change, and proxy j stays paired with instance j.
int TQuadTreeLeaf::FreeInstance(int layer, int index) {
  if (layer < 0 || layer >= kLayers) return 0;
  const int n = instancecount[size_t(layer)];
  if (index < 0 || index >= n) return 0;
  LeafLayerInstances& s = Storage(layer);
  collisioninvalidated |= LayerBit(layer);
  const size_t j = size_t(index);
  if (j < s.instanceproxy.size()) {
    TNewtonSceneProxy* p = s.instanceproxy[j];
    const TShape* scene = tree->layer[size_t(layer)]->scene.get();
    if (p && scene && scene->newtonCollision) NewtonSceneCollisionDestroyProxy(scene->newtonCollision, p);
    s.instanceproxy.erase(s.instanceproxy.begin() + std::ptrdiff_t(j));
  }
  s.instancematrix.erase(s.instancematrix.begin() + std::ptrdiff_t(16 * j),
                         s.instancematrix.begin() + std::ptrdiff_t(16 * j + 16));
  s.instancecenter.erase(s.instancecenter.begin() + std::ptrdiff_t(3 * j),
                         s.instancecenter.begin() + std::ptrdiff_t(3 * j + 3));
  s.instanceradius.erase(s.instanceradius.begin() + std::ptrdiff_t(j));
  DecrementInstanceCounter(layer);
  if (instancecount[size_t(layer)] == 0) InvalidateViewDistance();
  FreeBillboards(layer);
  InvalidateAABB();
  return 0;
}

int TQuadTreeLeaf::FreeInstances(int layer) {
  DestroyProxies(layer);
  if (instancecount[size_t(layer)] != 0) {
    // Only this leaf's own totals are changed here; the arrays stay allocated for later adds.
    totalinstances -= instancecount[size_t(layer)];
    instancecount[size_t(layer)] = 0;
    // Both entries are flagged, so each view distance is worked out again.
    viewdistanceinvalidated = {1, 1};
  }
  InvalidateAABB();
  FreeBillboards(layer);
  return 0;
}

int TQuadTreeLeaf::Free() {
  // The proxies are destroyed while the storage that lists them still exists.
  for (int L = 0; L < kLayers; ++L) DestroyProxies(L);
  for (std::unique_ptr<LeafLayerInstances>& s : layers_) s.reset();
  return TQuadTreeNode::Free();
}

int TQuadTreeLeaf::FreeBillboards(int layer) {
  // Without a surface, the next draw of a billboard layer builds the surface anew.
  if (LeafLayerInstances* s = layers_[size_t(layer)].get()) s->billboardsurface = nullptr;
  return 0;
}

// Recomputes centres and radii from the stored matrices and the layer's current model box.
void TQuadTreeLeaf::RecomputeSpheres(int layer) {
  LeafLayerInstances* s = layers_[size_t(layer)].get();
  const int n = instancecount[size_t(layer)];
  if (!s || n == 0) return;
  const TVegetationLayer& l = *tree->layer[size_t(layer)];
  for (int j = 0; j < n; ++j) {
    Vec3f c;
    float r;
    InstanceSphere(l, MatrixAt(InstanceMatrix(layer, j)), c, r);
    s->instancecenter[3 * size_t(j)] = c.x, s->instancecenter[3 * size_t(j) + 1] = c.y;
    s->instancecenter[3 * size_t(j) + 2] = c.z;
    s->instanceradius[size_t(j)] = r;
  }
}

// ---- Collision -------------------------------------------------------------------------

int TQuadTreeLeaf::RebuildCollision(int layer, int force) {
  const uint32_t bit = LayerBit(layer);
  if (force == 0 && (collisioninvalidated & bit) == 0) return 0;
  // The bit is cleared before any early return, so a failed attempt is not retried until the layer
  // is marked again.
  collisioninvalidated &= ~bit;
  TVegetationLayer& l = *tree->layer[size_t(layer)];
  if (!l.scene) {
    // The layer's scene collision is made in the shape world on first need and is shared by every
    // leaf of that layer.
    if (!EnsureShapeWorld()) return 0;
    Ref<TShape> scene = New<TShape>();
    scene->newtonCollision = NewtonCreateSceneCollision(shapeworld, 0);
    scene->MakeUnique();
    l.scene = scene;
  }
  if (!l.scene->newtonCollision) return 0;
  DestroyProxies(layer);
  const int n = instancecount[size_t(layer)];
  // The old proxies are gone by now, so type 0, no instances or no shape leave the leaf with no
  // proxies at all.
  if (l.collisiontype == 0 || n == 0 || !l.shape || !l.shape->newtonCollision) return 0;
  LeafLayerInstances& s = Storage(layer);
  // Proxies that could not be made stay null, so slot j still matches instance j.
  s.instanceproxy.assign(size_t(n), nullptr);
  for (int j = 0; j < n; ++j) {
    TNewtonSceneProxy* p = NewtonSceneCollisionCreateProxy(l.scene->newtonCollision, l.shape->newtonCollision);
    if (p) NewtonSceneProxySetMatrix(p, AffineAt(InstanceMatrix(layer, j)).data());
    s.instanceproxy[size_t(j)] = p;
  }
  return 0;
}

// ---- Terrain, bounds and scale --------------------------------------------------------------

int TQuadTreeLeaf::AlignInstancesToTerrain(int) {
  // Sets each instance's height to the terrain elevation at its x and z. For example, m[13] = 5
  // over ground at 7 moves the centre up by 2, while the radius stays the same; the proxies
  // follow.
  TTerrain* terrain = tree ? tree->terrain : nullptr;
  if (!terrain) return 0;
  for (int L = 0; L < kLayers; ++L) {
    const int n = instancecount[size_t(L)];
    if (n == 0) continue;
    LeafLayerInstances& s = Storage(L);
    for (int j = 0; j < n; ++j) {
      float* m = s.instancematrix.data() + 16 * size_t(j);
      const float y = terrain->GetElevation(m[12], m[14]);
      s.instancecenter[3 * size_t(j) + 1] += y - m[13];
      m[13] = y;
      if (size_t(j) < s.instanceproxy.size() && s.instanceproxy[size_t(j)])
        NewtonSceneProxySetMatrix(s.instanceproxy[size_t(j)], AffineAt(m).data());
    }
    // The billboards stood at the old heights.
    FreeBillboards(L);
    GCCollect();
  }
  InvalidateAABB();
  return 0;
}

int TQuadTreeLeaf::UpdateAABB(int) {
  // The box becomes the union of each instance's model box under its affine matrix. With no
  // instances, the old box is kept yet marked valid.
  bool first = true;
  for (int L = 0; L < kLayers; ++L) {
    const int n = instancecount[size_t(L)];
    if (n == 0) continue;
    const AABBf& local = tree->layer[size_t(L)]->aabb;
    for (int j = 0; j < n; ++j) {
      const Mat4f m = AffineAt(InstanceMatrix(L, j));
      const AABBf b = local.Transformed(&m, nullptr);
      if (first)
        aabb = b;
      else
        aabb.Add(b);
      first = false;
    }
  }
  aabb.Update();
  aabbinvalid = 0;
  return 0;
}

Vec3f TQuadTreeLeaf::GetInstanceScale(int layer, int index) {
  // Out-of-range layers or indices give a zero vector.
  if (layer < 0 || layer >= kLayers || index < 0 || index >= instancecount[size_t(layer)]) return {};
  return MatrixAt(InstanceMatrix(layer, index)).Scale();
}

// ---- Walks -------------------------------------------------------------------------------

int TQuadTreeLeaf::ForEachLeafDo(LeafCallback callback, void* object) {
  // A leaf calls back once for itself, and the region forms do not test the box here.
  callback(this, object);
  return 0;
}

int TQuadTreeLeaf::ForEachLeafInAABBDo(const AABBf&, LeafCallback callback, void* object) {
  callback(this, object);
  return 0;
}

namespace {

template <class Touches>
void EachInstance(TQuadTreeLeaf& leaf, int layerPlusOne, InstanceCallback callback, void* object, Touches touches) {
  // layerPlusOne 0 walks all layers, and k walks only layer k - 1; for example, 3 walks layer 2.
  // Values outside 0..32 walk nothing.
  const int first = layerPlusOne != 0 ? layerPlusOne - 1 : 0;
  const int last = layerPlusOne != 0 ? layerPlusOne - 1 : TQuadTreeNode::kLayers - 1;
  if (first < 0 || last >= TQuadTreeNode::kLayers) return;
  // Instances are tested by their bounding spheres. A callback that returns 0 ends the whole walk
  // of this leaf.
  for (int L = first; L <= last; ++L)
    for (int j = 0; j < leaf.instancecount[size_t(L)]; ++j)
      if (touches(leaf.InstanceCenter(L, j), leaf.InstanceRadius(L, j)) &&
          callback(MatrixAt(leaf.InstanceMatrix(L, j)), j, object) == 0)
        return;
}

}  // namespace

int TQuadTreeLeaf::ForEachInstanceInAABBDo(const AABBf& box, InstanceCallback callback, int layerPlusOne,
                                           void* object) {
  EachInstance(*this, layerPlusOne, callback, object,
               [&box](const Vec3f& c, float r) { return box.IntersectsPoint(c, r); });
  return 0;
}

int TQuadTreeLeaf::ForEachInstanceInSolidDo(const ConvexSolid& solid, InstanceCallback callback, int layerPlusOne,
                                            void* object) {
  EachInstance(*this, layerPlusOne, callback, object,
               [&solid](const Vec3f& c, float r) { return solid.IntersectsPoint(c, r); });
  return 0;
}

// ---- Picking -------------------------------------------------------------------------------

int TQuadTreeLeaf::Pick(const Vec3f&, const Vec3f&, int filter, float radius) {
  // The ray, its filter flags and the closest-hit setting come from the shared pick state, and the
  // position arguments are not used.
  PickState& s = ThePickState();
  // Made once: a pick allocates nothing but its result.
  static const Ref<TVec3> start = New<TVec3>(), end = New<TVec3>(), hit = New<TVec3>(), normal = New<TVec3>();
  for (int L = 0; L < kLayers; ++L) {
    const int n = instancecount[size_t(L)];
    const TVegetationLayer& l = *tree->layer[size_t(L)];
    // Only the surfaces of the nearest level of detail are tested.
    if (n == 0 || l.lodcount <= 0 || l.vegetationobject.empty()) continue;
    const std::vector<Ref<TSurface>>& surfaces = l.vegetationobject[0]->surface;
    for (int j = 0; j < n; ++j) {
      // The ray is first tested against the cube around the instance's sphere, and only then
      // carried into the instance's local space by the inverse affine matrix.
      if (!Cube(InstanceCenter(L, j), InstanceRadius(L, j)).IntersectsRay(s.pickstart, s.pickend)) continue;
      const Mat4f m = AffineAt(InstanceMatrix(L, j));
      const Mat4f inverse = m.Inverse();
      start->Set(inverse.TimesPoint(s.pickstart));
      end->Set(inverse.TimesPoint(s.pickend));
      for (const Ref<TSurface>& surface : surfaces) {
        const TMaterial* material = surface->material.get();
        // A surface is skipped only when a filter is given and its material's reference has a
        // collision type that does not respond to the filter.
        if (filter != 0 && material && material->reference && material->reference->collisionType > -1 &&
            CollisionResponse(filter, material->reference->collisionType) == 0)
          continue;
        const int t = surface->RayCast(start.get(), end.get(), hit.get(), normal.get(), radius, s.pickclosest);
        if (t <= 0) continue;
        const Vec3f position = m.TimesPoint(hit->Value());
        SetPickResult(tree->terrain, surface.get(), position, TransformNormal(normal->Value(), &m, nullptr), t - 1,
                      L);
        // Without first-hit mode, the ray is shortened to each hit, so later hits must be nearer;
        // the local end is shortened too for the remaining surfaces.
        if (s.pickfirsthit) return 1;
        s.pickend = position;
        end->Set(hit->Value());
      }
    }
  }
  return 0;
}

}  // namespace gh
