#pragma once
// The octree's packed copy of one class list of one node, read by the visibility walk
// (TOctreeNode::ForEachVisibleEntityDo) instead of the entities themselves.
//
// Each record holds an entity's bounding sphere (the centre and radius of its recursive
// box) and view-range class beside the entity pointer, in the order of the node's list.
// With the camera's values, read once per walk (CullView), the walk passes over the
// entities that are certainly culled without reading them, answers for the ones it
// sees clearly inside the view as TEntity::Culled would, and tests the rest as the
// specified walk does (hidden flag, TEntity::Culled, callback), in list order. A list
// grown large also keeps a loose grid of cells, gathered in blocks, over its records:
// the walk skips the blocks and cells the camera cannot see and sorts what it keeps
// back into list order.
//
// Keeping the copy true. Placement records an entity (Add) and refreshes it when it
// stays in its node (Refresh); removal leaves a hole that a later compaction closes.
// Any change of the recursive box marks the record stale (the box tells its watcher,
// an invalidated box tells the octree, and so does a script's write to the entity's
// fields), and a stale record is always tested against the entity itself, which then
// refreshes it. A callback that changes records, the cull pass or the frustum switch
// while a walk runs makes that walk test everything it has not reached yet, in list
// order, as the specified walk would.
//
// The cull cache. TEntity::Culled caches its answer per pass (CullTick). An entity the
// walk passed over is marked culled for the pass in its record (or its cell or block),
// and Culled answers from that mark; an entity the walk answered for gets the answer in
// its own cache. An entity found visible in a pass by a cull test outside a walk has its
// answer cached, so the walks of that pass test every entity themselves.
#include <cstdint>
#include <vector>

#include "math/box.h"
#include "math/plane.h"
#include "math/vector.h"
#include "scene/cull_camera.h"

namespace gh {

class Object;
class TEntity;

// What one walk knows of its camera: where distances are measured from, the reach of
// each view-range class and the camera's sphere test. Its answers keep a margin for
// rounding: "culled" and "visible" only where TEntity::Culled cannot answer otherwise.
class CullView {
public:
  explicit CullView(CullCamera* camera);

  enum Answer { kCulled, kUnsure, kVisible };
  // The tests a sphere still needs: planes by bit (bit kSphereBit: the camera's sphere)
  // and the distance tests. A box around spheres settles the tests it passes whole.
  static constexpr unsigned kSphereBit = 1u << CullCamera::SphereCullShape::kMaxPlanes;
  struct Tests {
    unsigned shapes = ~0u;
    bool distances = true;
  };
  // The sphere (centre c, radius r) of an entity of the view-range class; kVisible only
  // when the camera describes its sphere test exactly and for an entity whose own
  // values (shadow range, box culling) play no part (see OctreeCullIndex::Offer).
  [[gnu::always_inline]] inline Answer Classify(float cx, float cy, float cz, float r, int viewClass,
                                                const Tests& tests) const;
  // Whether every sphere inside the box, of the view-range classes in the mask (bit c for
  // class c), is culled; if not, narrows tests to those the box does not settle.
  bool CullsBox(const float* lo, const float* hi, unsigned classes, Tests& tests) const;
  bool Light() const { return light_; }

private:
  Vec3f position_;
  float reach_[4];    // per class: the range beyond which centre - radius is culled
  float far_;         // the camera's far range, the same kind of limit for every class
  float pointReach_;  // a directional light's range, for the centre itself
  bool light_ = false;
  bool frustum_ = false;    // the frustum tests apply (the scene graph's switch)
  bool describes_ = false;  // the camera described its sphere test
  bool exact_ = false;      // ... exactly
  unsigned shapes_ = 0;     // the planes (and sphere) the camera described, by bit
  int planeCount_ = 0;
  Planef planes_[CullCamera::SphereCullShape::kMaxPlanes];
  float planeMargin_[CullCamera::SphereCullShape::kMaxPlanes] = {};
  bool unitNormal_[CullCamera::SphereCullShape::kMaxPlanes] = {};
  bool hasSphere_ = false;
  Vec3f sphereCentre_;
  float sphereRange_ = 0;
};

// One record per entity of the list.
struct CullRecord {
  float cx, cy, cz, radius;
  TEntity* entity;     // nullptr: a hole (the entity left the list)
  int32_t culledTick;  // the pass in which the walk passed over it
  uint16_t cell;       // its grid cell, kNoCell for none
  uint8_t viewClass;   // 0 to 3, the class its cull test ranges by
  uint8_t flags;       // kExact, kPlain
  uint32_t member;     // its entry in the cell
};

// The walk's state across nodes: the camera read once, the callback, and whether it may
// still answer from records.
struct OctreeWalk {
  using VisibleEntityFn = int (*)(TEntity* entity, CullCamera* camera, Object* extra);
  OctreeWalk(CullCamera* camera, VisibleEntityFn callback, Object* extra, bool prefetchDraw);

  CullCamera* camera;
  VisibleEntityFn callback;
  Object* extra;
  CullView view;
  bool rejecting;     // false: every entity is tested itself
  bool prefetchDraw;  // the callback draws: prefetch what it will read, ahead
  int tick;           // the pass the walk began in
  int frustumTest;
  // What the node's reach test (DetermineVisibleRanges) reads of the camera.
  bool light;       // IsLight() != 0
  Vec3f reachFrom;  // a light's LOD point, the camera's position otherwise
  bool reachesAll;  // an orthographic camera that is no light
  float cullRange[4];
  // The checks after each callback: anything that may have changed what the walk
  // answered turns answering off for the rest of the walk.
  void AfterCallback();
};

class OctreeCullIndex {
public:
  static constexpr uint16_t kNoCell = 0xFFFF;
  static constexpr uint8_t kExact = 1;  // stale, shared box, odd class or no numbers
  static constexpr uint8_t kPlain = 2;  // the entity's class keeps TEntity's cull test

  OctreeCullIndex() = default;
  OctreeCullIndex(const OctreeCullIndex&) = delete;
  OctreeCullIndex& operator=(const OctreeCullIndex&) = delete;

  // Records the entity at the end (its list link was appended); returns its slot.
  int Add(TEntity* entity);
  // The entity left the list: its record becomes a hole. An entity the walk passed over
  // in the current pass keeps that answer in its own cache.
  void Remove(TEntity* entity, int slot);
  // The entity stayed in the list and its box may have changed.
  void Refresh(TEntity* entity, int slot);
  // The entity's box changed or will be recomputed.
  void MarkStale(TEntity* entity, int slot);
  // The list was dropped with entities still pointing at it (a script's counts).
  void Clear();
  // Whether the walk passed over the entity in the pass.
  bool CulledInPass(const TEntity* entity, int slot, int tick) const;

  // Offers the list's visible entities, in list order.
  void Walk(OctreeWalk& walk);

  int Live() const { return static_cast<int>(records_.size()) - holes_; }

  // Counts every change of any record that a walk in progress must notice.
  static inline uint64_t changes = 0;
  // Lists of at least this many entities keep a grid.
  static constexpr int kGridMinimum = 256;

private:
  // A cell's or block's bounds: they grow to hold the spheres of its records.
  struct Bounds {
    float lo[3], hi[3];
    unsigned classes;  // the view-range classes of its records, one bit each
    int32_t culledTick;
  };
  // A cell's copy of a record's sphere, so that reading a cell reads one array.
  struct Member {
    float cx, cy, cz, radius;
    uint32_t slot;  // kDeadSlot once the record left the cell
    int32_t culledTick;
    uint32_t viewClass;
  };
  static constexpr uint32_t kDeadSlot = 0xFFFFFFFFu;

  bool Valid(const TEntity* entity, int slot) const;
  void Fill(CullRecord& r, TEntity* entity);
  // The cell's (and its block's) answer for the pass holds for the records it has now.
  void SettleCell(int cell);
  void SettleBlock(int block);
  void SettleAll();
  void Bin(uint32_t slot);
  // The record leaves its cell (removed, stale or binned elsewhere).
  void Unbin(CullRecord& r);
  void Compact();
  void BuildGrid();
  // Bins every record into the cells as they are laid out.
  void Rebin();
  void DropGrid();
  void WalkInOrder(OctreeWalk& walk, size_t from);
  // WalkInOrder for a walk that draws: the entities ahead are prefetched.
  void WalkInOrderPrefetching(OctreeWalk& walk, size_t from);
  // What the walk knows of the record without testing its entity.
  CullView::Answer Answer(const OctreeWalk& walk, const CullRecord& r) const;
  // The walk's step at the record: passed over when culled, offered otherwise.
  void Step(OctreeWalk& walk, size_t slot, CullView::Answer a);
  void WalkGrid(OctreeWalk& walk);
  void Gather(OctreeWalk& walk, int cell, const CullView::Tests& tests);
  // Tests the entity of the slot as the specified walk does, or answers "visible" for
  // it; refreshes a stale record.
  void Offer(OctreeWalk& walk, size_t slot, bool visible);

  std::vector<CullRecord> records_;  // list order, holes included
  int holes_ = 0;
  int walking_ = 0;         // walks standing in the list: no compaction, no grid rebuild
  bool gathering_ = false;  // the candidate buffer is in use

  // The grid: cells over the box of the record centres when it was built, numbered
  // block by block so that a block's cells follow each other.
  int cellCount_ = 0, blockCount_ = 0, cellsPerBlock_ = 1;
  int gridBuiltFor_ = 0;  // the records the cells were laid out for
  int dims_[3] = {0, 0, 0}, blockDims_[3] = {0, 0, 0}, blockSize_[3] = {1, 1, 1};
  float gridOrigin_[3] = {0, 0, 0}, gridScale_[3] = {0, 0, 0};  // cell = (centre - origin) * scale
  std::vector<Bounds> cells_, blocks_;
  std::vector<std::vector<Member>> members_;  // per cell
  size_t deadEntries_ = 0;                    // member entries of records that left
  std::vector<uint32_t> exactSlots_;          // records tested against the entity
  std::vector<uint32_t> candidates_;          // scratch of the grid walk (bit 31: visible)
};

// The pass in which a cull test outside the octree walks last found an entity of the
// octree visible: that answer is cached in the entity, so the walks of that pass answer
// nothing from records. cullTestingInWalk is set while a walk runs its own test.
extern int cullVisibleOutsideWalk;
extern bool cullTestingInWalk;
// The pass in which a walk last began that may answer from records: before one has,
// no entity's answer is to be looked up in the octree.
extern int cullWalkRejecting;

}  // namespace gh
