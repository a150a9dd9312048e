// TQuadTreeNode: building, routing, counting, the lazy boxes and view distances, the
// walks over leaves, instances, the camera and the pick. The leaves do the per-instance
// work (terrain/quadtree_leaf.cpp).
#include "terrain/quadtree_node.h"

#include <GL/glew.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "assets/shader.h"
#include "assets/shader_commands.h"
#include "platform/window.h"
#include "render/guide_shader.h"
#include "scene/draw_box.h"
#include "scene/pick_walk.h"

namespace gh {

// Leaves are created with this same default state, so a leaf's level stays 0 because Populate
// never runs on it.
TQuadTreeNode::TQuadTreeNode() = default;
TQuadTreeNode::~TQuadTreeNode() = default;

int TQuadTreeNode::SetCollisionType(int, int) { return 0; }

int TQuadTreeNode::Debug() {
  // Without a GL context nothing is drawn.
  if (!GraphicsOpen()) return 0;
  TShader* guide = GuideShader();
  SetShader(guide);
  glColor3f(0, 1, 0);
  DrawAABB(aabb, 0);
  SetShader(nullptr);
  // Puts the current colour back to opaque white so the green outline does not tint later drawing.
  glColor4f(1, 1, 1, 1);
  return 0;
}

// Only inner nodes get here: each call takes the next tree->levels value as its serial, in
// depth-first order. Populate(1) on the root, for example, gives the root 1 and its four inner
// children 2 to 5, each with four leaves, so there are 16 leaves in all.
int TQuadTreeNode::Populate(int depth) {
  tree->levels += 1;
  level = tree->levels;
  // The squares follow ChildIndexFor: index bit 1 is set for x above cx and bit 2 for z above cz.
  const float squares[4][4] = {{x0, z0, cx, cz}, {cx, z0, x1, cz}, {x0, cz, cx, z1}, {cx, cz, x1, z1}};
  for (int i = 0; i < 4; ++i) {
    Ref<TQuadTreeNode> c;
    if (depth == 0)
      c = New<TQuadTreeLeaf>();
    else
      c = New<TQuadTreeNode>();
    c->tree = tree;
    c->parent = this;
    c->x0 = squares[i][0], c->z0 = squares[i][1], c->x1 = squares[i][2], c->z1 = squares[i][3];
    c->cx = (c->x0 + c->x1) / 2;
    c->cz = (c->z0 + c->z1) / 2;
    child[size_t(i)] = c;
  }
  // Recursion starts only once all four children exist. Depth 0 made leaves, which are never
  // populated.
  if (depth != 0)
    for (const Ref<TQuadTreeNode>& c : child) c->Populate(depth - 1);
  return 0;
}

int TQuadTreeNode::Free() {
  parent = nullptr;
  tree = nullptr;
  aabb = AABBf{};
  // Each child empties its own subtree before this node drops its reference to it.
  for (Ref<TQuadTreeNode>& c : child) {
    if (c) c->Free();
    c = nullptr;
  }
  return 0;
}

// Descends by ChildIndexFor, which only compares against centres, so a point outside the root
// square still reaches an edge leaf. With x0 0, x1 100 and cx 50, for example, x = 120 goes right.
// Returns null if an inner node has lost a child, as after Free.
TQuadTreeLeaf* TQuadTreeNode::FindLeafAt(float x, float z) {
  TQuadTreeNode* n = this;
  while (!n->IsLeaf()) {
    TQuadTreeNode* next = n->child[size_t(n->ChildIndexFor(x, z))].get();
    if (!next) return nullptr;
    n = next;
  }
  return static_cast<TQuadTreeLeaf*>(n);
}

// ---- Routing and counting ------------------------------------------------------------

int TQuadTreeNode::AddInstance(const Mat4f& matrix, int layer, float minDistance) {
  // The tree checked the matrix: NaN coordinates never get here, they would fit no child.
  if (TQuadTreeLeaf* leaf = FindLeafAt(matrix.tx, matrix.tz)) leaf->AddInstance(matrix, layer, minDistance);
  // Returns 0 whether or not a leaf took the instance.
  return 0;
}

int TQuadTreeNode::IncrementInstanceCounter(int layer) {
  // Walks from this node up to the root, so every ancestor's counts include the instance. The
  // layer must lie in 0..kLayers-1.
  for (TQuadTreeNode* n = this; n; n = n->parent) {
    n->totalinstances += 1;
    n->instancecount[size_t(layer)] += 1;
  }
  return 0;
}

int TQuadTreeNode::DecrementInstanceCounter(int layer) {
  for (TQuadTreeNode* n = this; n; n = n->parent) {
    n->totalinstances -= 1;
    n->instancecount[size_t(layer)] -= 1;
    // An emptied node's box is not rebuilt: Draw, Pick and UpdateAABB skip children with no
    // instances.
    if (n->totalinstances == 0) n->aabbinvalid = 0;
  }
  return 0;
}

int TQuadTreeNode::FreeInstances(int layer) {
  // Post-order: the children drop their share first, and this node then subtracts its own count
  // for the layer.
  for (const Ref<TQuadTreeNode>& c : child)
    if (c) c->FreeInstances(layer);
  // A node that held none of the layer keeps its caches.
  if (instancecount[size_t(layer)] != 0) {
    totalinstances -= instancecount[size_t(layer)];
    instancecount[size_t(layer)] = 0;
    // The layer's range no longer counts here.
    viewdistanceinvalidated = {1, 1};
    aabbinvalid = 1;
  }
  return 0;
}

// ---- Bounds --------------------------------------------------------------------------

int TQuadTreeNode::InvalidateAABB() {
  // Every ancestor goes stale: a valid box above a changed leaf would hide the change.
  for (TQuadTreeNode* n = this; n; n = n->parent) n->aabbinvalid = 1;
  return 0;
}

int TQuadTreeNode::InvalidateAABBDown(int layer) {
  // The layer is not used: the whole subtree is marked.
  aabbinvalid = 1;
  for (const Ref<TQuadTreeNode>& c : child)
    if (c) c->InvalidateAABBDown(layer);
  return 0;
}

// Builds the union of the non-empty children's boxes, refreshing any stale child first, so one
// call from a node makes the whole subtree below it current.
int TQuadTreeNode::UpdateAABB(int layer) {
  bool first = true;
  for (const Ref<TQuadTreeNode>& c : child) {
    // Empty children do not widen the box, whatever their stale bounds are.
    if (!c || c->totalinstances <= 0) continue;
    if (c->aabbinvalid) c->UpdateAABB(layer);
    if (first)
      aabb = c->aabb;
    else
      aabb.Add(c->aabb);
    first = false;
  }
  aabb.Update();
  aabbinvalid = 0;
  return 0;
}

int TQuadTreeNode::ClipInstances() {
  for (const Ref<TQuadTreeNode>& c : child)
    if (c) c->ClipInstances();
  return 0;
}

// ---- View distances ------------------------------------------------------------------

int TQuadTreeNode::GetViewDistance(int light) {
  const size_t i = light ? 1 : 0;
  // Each entry is recomputed only while flagged. Otherwise the cached value is returned.
  if (viewdistanceinvalidated[i]) {
    viewdistanceinvalidated[i] = 0;
    float d = 0;
    for (int L = 0; L < kLayers; ++L) {
      if (instancecount[size_t(L)] == 0) continue;
      const TVegetationLayer& l = *tree->layer[size_t(L)];
      if (!light) {
        d = std::max(d, l.viewrange);
      } else if (l.castshadows != 0 && l.castshadows != 1) {
        // Lights never see billboards: a billboard layer casts up to its mesh range.
        d = std::max(d, l.usebillboards != 0 ? l.MeshRange() : l.viewrange);
      }
    }
    viewdistance[i] = d;
  }
  const float d = std::trunc(viewdistance[i]);
  // Saturates instead of overflowing: NaN and minus infinity give 0 (no limit), and anything from
  // 2^31 upward gives INT_MAX. float(INT_MAX) is 2^31, so the strict test keeps int(d) in range.
  // For example, 150.7 gives 150.
  if (!(d > float(INT_MIN)) || !(d < float(INT_MAX))) return d > 0 ? INT_MAX : 0;
  return int(d);
}

int TQuadTreeNode::SetLayerViewDistance(int layer, float distance) {
  // The distance itself is not stored here. Subtrees without the layer are pruned, and the nodes
  // that hold it have both caches flagged.
  if (instancecount[size_t(layer)] == 0) return 0;
  viewdistanceinvalidated = {1, 1};
  for (const Ref<TQuadTreeNode>& c : child)
    if (c) c->SetLayerViewDistance(layer, distance);
  return 0;
}

int TQuadTreeNode::InvalidateViewDistance() {
  for (TQuadTreeNode* n = this; n; n = n->parent) n->viewdistanceinvalidated = {1, 1};
  return 0;
}

int TQuadTreeNode::IsVisibleToCamera(const VegetationView& view) {
  // Ordinary cameras see every node. A light sees a node only if one of its non-empty layers has
  // castshadows 2.
  if (!view.light) return 1;
  for (int L = 0; L < kLayers; ++L)
    if (instancecount[size_t(L)] != 0 && tree->layer[size_t(L)]->castshadows == 2) return 1;
  return 0;
}

// ---- Walks ---------------------------------------------------------------------------

int TQuadTreeNode::Draw(const VegetationView& view, int cull) {
  // Once the camera reports this whole box inside, culling is off for the subtree and no child box
  // is tested again.
  if (cull && view.camera->FrustumContainsBox(aabb)) cull = 0;
  for (const Ref<TQuadTreeNode>& ref : child) {
    TQuadTreeNode* c = ref.get();
    if (!c || c->totalinstances <= 0 || !c->IsVisibleToCamera(view)) continue;
    const int d = c->GetViewDistance(view.light);
    // A distance of 0 means unlimited. With d 150, a child box 200 away is skipped.
    if (d > 0 && c->aabb.DistanceToPoint(view.position, 0) > float(d)) continue;
    if (cull && view.camera->CullsBox(c->aabb)) continue;
    c->Draw(view, cull);
    // The outline follows the child's own draw, and only for ordinary cameras.
    if (debugscenegraph && !view.light) c->Debug();
  }
  return 0;
}

int TQuadTreeNode::ForEachLeafDo(LeafCallback callback, void* object) {
  for (const Ref<TQuadTreeNode>& c : child)
    if (c) c->ForEachLeafDo(callback, object);
  return 0;
}

int TQuadTreeNode::ForEachLeafInAABBDo(const AABBf& box, LeafCallback callback, void* object) {
  // Refreshes a stale box first, which also refreshes the children's boxes before they are tested.
  if (aabbinvalid && totalinstances > 0) UpdateAABB(0);
  for (const Ref<TQuadTreeNode>& c : child)
    if (c && c->aabb.IntersectsAABB(box, 0)) c->ForEachLeafInAABBDo(box, callback, object);
  return 0;
}

namespace {

bool HoldsLayer(const TQuadTreeNode& n, int layerPlusOne) {
  // 0 matches any non-empty node, and layerPlusOne 3 means layer 2. An out-of-range layer matches
  // nothing, so the walk visits no leaf.
  if (layerPlusOne == 0) return n.totalinstances > 0;
  const int L = layerPlusOne - 1;
  return L >= 0 && L < TQuadTreeNode::kLayers && n.instancecount[size_t(L)] > 0;
}

}  // namespace

int TQuadTreeNode::ForEachInstanceInAABBDo(const AABBf& box, InstanceCallback callback, int layerPlusOne,
                                           void* object) {
  if (aabbinvalid && totalinstances > 0) UpdateAABB(0);
  // The layer test prunes before the costlier box test.
  for (const Ref<TQuadTreeNode>& c : child)
    if (c && HoldsLayer(*c, layerPlusOne) && c->aabb.IntersectsAABB(box, 0))
      c->ForEachInstanceInAABBDo(box, callback, layerPlusOne, object);
  return 0;
}

int TQuadTreeNode::ForEachInstanceInSolidDo(const ConvexSolid& solid, InstanceCallback callback, int layerPlusOne,
                                            void* object) {
  if (aabbinvalid && totalinstances > 0) UpdateAABB(0);
  for (const Ref<TQuadTreeNode>& c : child)
    if (c && HoldsLayer(*c, layerPlusOne) && solid.IntersectsAABB(c->aabb))
      c->ForEachInstanceInSolidDo(solid, callback, layerPlusOne, object);
  return 0;
}

int TQuadTreeNode::FreeBillboards(int layer) {
  for (const Ref<TQuadTreeNode>& c : child)
    if (c) c->FreeBillboards(layer);
  return 0;
}

int TQuadTreeNode::RebuildCollision(int layer, int force) {
  for (const Ref<TQuadTreeNode>& c : child)
    if (c) c->RebuildCollision(layer, force);
  return 0;
}

int TQuadTreeNode::Pick(const Vec3f&, const Vec3f&, int filter, float radius) {
  // The start and end arguments are ignored: each child test reads the shared pick state, whose
  // end the leaves' hits shorten.
  if (aabbinvalid && totalinstances > 0) UpdateAABB(0);
  // The running pick's segment: its end moves closer with each hit, so later boxes meet
  // the shorter segment.
  const PickState& s = ThePickState();
  for (const Ref<TQuadTreeNode>& c : child) {
    if (!c || c->totalinstances <= 0 || !c->aabb.IntersectsRay(s.pickstart, s.pickend)) continue;
    // Stops early only in first-hit mode, when a child reports a hit.
    if (c->Pick(s.pickstart, s.pickend, filter, radius) != 0 && s.pickfirsthit) return 1;
  }
  return 0;
}

}  // namespace gh
