/*
 * Keeps an octree of cubes whose nodes list entities by view-range class; classes 0 to 3 also have
 * a packed OctreeCullIndex record. Per-class counts are carried to every ancestor, so walks skip
 * empty subtrees. Create makes a root cube centred on the origin and derives the tree depth from
 * size and minsize. InsertEntity sinks an entity into the deepest cube that contains its recursive
 * box, making children on the way. The visibility, box and ray walks prune children by counts,
 * reach, frustum, box or ray, and Free detaches every entity.
 */
#include "scene/octree.h"

#include <GL/gl.h>

#include "foundation/engine_globals.h"
#include "math/scalar.h"
#include "scene/cull_camera.h"
#include "scene/draw_box.h"
#include "scene/entity.h"
#include "scene/octree_cull_index.h"
#include "scene/render_boundary.h"

namespace gh {

namespace {

bool IsClass(int c) { return c >= 0 && c < kViewRangeClasses; }

TEntity* AsEntity(Object* o) { return static_cast<TEntity*>(o); }

}  // namespace

// Every class starts with no list and a count of zero.
TOctreeNode::TOctreeNode()
    : aabb(New<TAABB>()),
      entities(kViewRangeClasses),
      countentities(kViewRangeClasses, 0),
      center(New<TVec3>()),
      ranges(kViewRangeClasses, 1) {}

TOctreeNode::~TOctreeNode() = default;

Ref<TOctreeNode> TOctreeNode::Create(float size, float minsize) {
  Ref<TOctreeNode> node = New<TOctreeNode>();
  AABBf cube;
  cube.x0 = cube.y0 = cube.z0 = -size / 2;
  cube.x1 = cube.y1 = cube.z1 = size / 2;
  cube.Update();
  node->aabb->Set(cube);
  node->center->Set(cube.Center());
  // Depth from the size ratio: size 1024 and minsize 16 give 64, log2 6, so 5 iterations. Levels 0
  // to 4 exist and the level-4 cubes, 64 wide, are leaves.
  node->iterations = TruncToInt(Log2(RoundFloat(size / minsize)) - 1);
  node->level = 0;
  // A node is a leaf when the next level would reach iterations.
  node->isleaf = node->level + 1 >= node->iterations ? 1 : 0;
  return node;
}

int TOctreeNode::CreateNode(int i, int j, int k) {
  if (i < 0 || i > 1 || j < 0 || j > 1 || k < 0 || k > 1) ScriptInputError("CreateNode: child index out of range");
  Ref<TOctreeNode> node = New<TOctreeNode>();
  node->parent = this;
  node->level = level + 1;
  node->iterations = iterations;
  node->isleaf = node->level + 1 >= iterations ? 1 : 0;
  AABBf p = Cube();
  float hw = p.w / 2, hh = p.h / 2, hd = p.d / 2;
  AABBf c;
  // Index 0 takes the lower half on an axis and 1 the upper; a parent from -512 to 512 with i = 1
  // gives a child from 0 to 512.
  c.x0 = p.x0 + static_cast<float>(i) * hw;
  c.x1 = p.cx + static_cast<float>(i) * hw;
  c.y0 = p.y0 + static_cast<float>(j) * hh;
  c.y1 = p.cy + static_cast<float>(j) * hh;
  c.z0 = p.z0 + static_cast<float>(k) * hd;
  c.z1 = p.cz + static_cast<float>(k) * hd;
  c.Update();
  node->aabb->Set(c);
  node->center->Set(c.Center());
  child[i][j][k] = node;
  return 0;
}

// Builds children eagerly down to depth levels, stopping early at leaves.
int TOctreeNode::Populate(int depth) {
  if (depth <= 0 || IsLeaf()) return 0;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k) {
        CreateNode(i, j, k);
        child[i][j][k]->Populate(depth - 1);
      }
  return 0;
}

int TOctreeNode::IncrementEntityCount(int c) {
  // A class outside the valid range is ignored without counting.
  if (!IsClass(c)) return 0;
  // Every ancestor is counted too, so the root's totalentities covers the whole tree.
  for (TOctreeNode* n = this; n; n = n->parent.get()) {
    n->countentities[c] += 1;
    n->totalentities += 1;
  }
  return 0;
}

int TOctreeNode::DecrementEntityCount(int c) {
  if (!IsClass(c)) return 0;
  for (TOctreeNode* n = this; n; n = n->parent.get()) {
    n->countentities[c] -= 1;
    n->totalentities -= 1;
    // When a class count reaches zero in any node on the way up, that node's list for the class is
    // dropped and its cull index emptied.
    if (n->countentities[c] == 0) {
      n->entities[c] = nullptr;
      if (OctreeCullIndex* index = n->CullIndex(c)) index->Clear();
    }
  }
  return 0;
}

// Only classes 0 to 3 can have a cull index.
OctreeCullIndex* TOctreeNode::CullIndex(int c) const { return c >= 0 && c < 4 ? cullindex_[c].get() : nullptr; }

void TOctreeNode::MarkCullRecordStale(TEntity* entity) {
  if (OctreeCullIndex* index = CullIndex(entity->octreeviewclass)) index->MarkStale(entity, entity->octreeslot);
}

bool TOctreeNode::CulledByWalk(TEntity* entity, int tick) const {
  OctreeCullIndex* index = CullIndex(entity->octreeviewclass);
  return index && index->CulledInPass(entity, entity->octreeslot, tick);
}

void TOctreeNode::RemoveCullRecord(TEntity* entity) {
  if (OctreeCullIndex* index = CullIndex(entity->octreeviewclass)) index->Remove(entity, entity->octreeslot);
  // A slot of -1 marks an entity with no cull record.
  entity->octreeslot = -1;
}

int TOctreeNode::InsertEntity(TEntity* entity) {
  if (!entity) ScriptInputError("InsertEntity: the entity is Null");
  AABBf box = entity->recursiveaabb->Value();
  if (!IsLeaf()) {
    // Children are made as they are visited: a box that fits none leaves all eight.
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j)
        for (int k = 0; k < 2; ++k) {
          if (!child[i][j][k]) CreateNode(i, j, k);
          if (child[i][j][k]->Cube().Contains(box)) return child[i][j][k]->InsertEntity(entity);
        }
  }
  // The entity is only here if no child took it, so it keeps its place and just refreshes its
  // packed record.
  if (entity->octreenode.get() == this) {
    // It stays: its packed copy takes the box it was placed by.
    if (OctreeCullIndex* index = CullIndex(entity->octreeviewclass)) index->Refresh(entity, entity->octreeslot);
    return 0;
  }
  // Removed from its old node first, so that node's counts drop before this one's rise.
  entity->RemoveFromOctree();
  int c = ViewRangeClass(entity->viewdistance);
  if (!entities[c]) entities[c] = New<TList>();
  // A spare link kept by the entity is reused rather than a new one made.
  entity->octreenodelink = entities[c]->AddLastReusing(entity, entity->octreenodespare);
  entity->octreenode = this;
  entity->octreeviewclass = c;
  // Class 4 gets no cull index record and keeps the slot it had.
  if (c < 4) {
    if (!cullindex_[c]) cullindex_[c] = std::make_unique<OctreeCullIndex>();
    entity->octreeslot = cullindex_[c]->Add(entity);
  }
  IncrementEntityCount(c);
  return 0;
}

int TOctreeNode::InReach(const Vec3f& p, bool everything, const float* cullRange) const {
  AABBf cube = Cube();
  float d = cube.DistanceToPoint(p, 0);
  for (int c = 0; c <= 3; ++c) {
    // Class c is in reach when the camera is nearer than its cull range plus the cube's radius:
    // range 100, radius 50 and distance 140 count. Class 4 is not checked, so a node holding only
    // class-4 entities is never in reach.
    if (countentities[c] != 0 && (everything || d < cullRange[c] + cube.radius)) return 1;
  }
  return 0;
}

int TOctreeNode::DetermineVisibleRanges(CullCamera* camera) {
  if (!camera) ScriptInputError("DetermineVisibleRanges: the camera is Null");
  bool light = camera->IsLight() != 0;
  Vec3f p = light ? camera->LODPoint() : camera->CameraEntity()->WorldPosition();
  const float cullRange[4] = {camera->CullRange(0), camera->CullRange(1), camera->CullRange(2), camera->CullRange(3)};
  // A non-light camera in projection mode 2 reaches every populated class at any distance; a light
  // measures from its LOD point instead of its position.
  return InReach(p, !light && camera->ProjectionMode() == 2, cullRange);
}

int TOctreeNode::ForEachVisibleEntityDo(CullCamera* camera, VisibleEntityFn callback, Object* extra, int frustumTest,
                                        bool prefetch) {
  if (!camera) ScriptInputError("ForEachVisibleEntityDo: the camera is Null");
  OctreeWalk walk(camera, callback, extra, prefetch);
  return WalkVisible(walk, frustumTest);
}

int TOctreeNode::WalkVisible(OctreeWalk& walk, int frustumTest) {
  Ref<TOctreeNode> keep(this);  // a callback may replace the tree and collect
  // Light cameras never draw the debug boxes.
  bool debug = !walk.light && debugscenegraph != 0;
  if (level == 0 && debug) Debug();
  // Only classes 0 to 3 are walked, so class-4 entities are never offered here.
  for (int c = 0; c <= 3; ++c) {
    if (!entities[c]) continue;
    // A class with a cull index is walked through its packed records, not its list.
    if (OctreeCullIndex* index = CullIndex(c)) {
      index->Walk(walk);
      continue;
    }
    // The list is held in case a callback drops it from the node.
    Ref<TList> list = entities[c];
    for (Object* o : *list) {
      TEntity* e = AsEntity(o);
      if (e->_hidden == 0 && e->Culled(walk.camera) == 0 && walk.callback) {
        walk.callback(e, walk.camera, walk.extra);
        walk.AfterCallback();
      }
    }
  }
  if (IsLeaf()) return 0;
  for (auto& plane : child)
    for (auto& row : plane)
      for (const Ref<TOctreeNode>& slot : row) {
        Ref<TOctreeNode> node = slot;  // held: a callback may replace the tree
        // Empty subtrees and cubes out of reach of every class are skipped before any frustum
        // test.
        if (!node || node->totalentities <= 0 || !node->InReach(walk.reachFrom, walk.reachesAll, walk.cullRange))
          continue;
        int test = frustumTest;
        if (test) {
          AABBf cube = node->Cube();
          if (walk.camera->CullsBox(cube)) continue;
          // Nothing below a cube wholly inside the frustum needs the test again.
          if (walk.camera->FrustumContainsBox(cube)) test = 0;
        }
        if (debug) node->Debug();
        node->WalkVisible(walk, test);
      }
  return 0;
}

int TOctreeNode::ForEachEntityInAABBDo(TAABB* box, EntityInBoxFn callback, Object* extra) {
  if (!box) ScriptInputError("ForEachEntityInAABBDo: the box is Null");
  return ForEachEntityInAABBDo(box->Value(), callback, extra);
}

int TOctreeNode::ForEachEntityInAABBDo(const AABBf& box, EntityInBoxFn callback, Object* extra) {
  Ref<TOctreeNode> keep(this);  // a callback may replace the tree and collect
  // Classes 0 to 3 only; hidden entities are not filtered here, and the match uses each entity's
  // recursive box.
  for (int c = 0; c <= 3; ++c) {
    Ref<TList> list = entities[c];
    if (!list) continue;
    for (Object* o : *list) {
      TEntity* e = AsEntity(o);
      if (e->recursiveaabb->Value().IntersectsAABB(box, 0) && callback) callback(e, extra);
    }
  }
  if (IsLeaf()) return 0;
  for (auto& plane : child)
    for (auto& row : plane)
      for (const Ref<TOctreeNode>& slot : row) {
        Ref<TOctreeNode> node = slot;  // held: a callback may replace the tree
        if (node && node->totalentities > 0 && node->Cube().Intersects(box, 0))
          node->ForEachEntityInAABBDo(box, callback, extra);
      }
  return 0;
}

int TOctreeNode::Raycast(const Vec3f& p0, const Vec3f& p1, float radius, int closest, RayFilterFn filter,
                         EntityRayTestFn test) {
  Ref<TOctreeNode> keep(this);  // a callback may replace the tree and collect
  if (!test) RuntimeError("Raycast: no entity test");
  // All classes are searched, class 4 included; a test returning 0 ends the whole cast at once
  // with 0.
  for (int c = 0; c < kViewRangeClasses; ++c) {
    Ref<TList> list = entities[c];
    if (!list) continue;
    for (Object* o : *list) {
      TEntity* e = AsEntity(o);
      if (e->_hidden == 0 && test(e, p0, p1, radius, closest, filter) == 0) return 0;
    }
  }
  // Leaves have no children, so this loop finds only empty slots there.
  for (auto& plane : child)
    for (auto& row : plane)
      for (const Ref<TOctreeNode>& slot : row) {
        Ref<TOctreeNode> node = slot;  // held: a callback may replace the tree
        if (node && node->totalentities > 0 && node->Cube().IntersectsRay(p0, p1) &&
            node->Raycast(p0, p1, radius, closest, filter, test) == 0)
          return 0;
      }
  // 1 means the cast went through this subtree without being stopped.
  return 1;
}

int TOctreeNode::Free() {
  Ref<TOctreeNode> keep(this);
  // Children are freed first, then this node's entities are detached.
  for (auto& plane : child)
    for (auto& row : plane)
      for (const Ref<TOctreeNode>& node : row)
        if (node) node->Free();
  // All five classes: a class-4 entity must not keep pointing into a discarded tree.
  for (int c = 0; c < kViewRangeClasses; ++c) {
    Ref<TList> list = entities[c];
    if (!list) continue;
    for (Object* o : *list) AsEntity(o)->RemoveFromOctree();
  }
  // Only the parent link is cleared; child slots keep their nodes.
  parent = nullptr;
  return 0;
}

int TOctreeNode::Debug() {
  RenderBoundary& render = RenderBoundary::Get();
  render.UseGuideShader(true);
  // Draws the cube in magenta, then resets the colour to white for later drawing.
  glColor3f(1, 0, 1);
  DrawAABB(Cube(), 0);
  render.UseGuideShader(false);
  glColor4f(1, 1, 1, 1);
  return 0;
}

}  // namespace gh
