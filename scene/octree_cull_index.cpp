#include "scene/octree_cull_index.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/engine_globals.h"
#include "scene/entity.h"

namespace gh {

int cullVisibleOutsideWalk = 0;
bool cullTestingInWalk = false;
int cullWalkRejecting = 0;

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Rounding allowances: the camera and the cull test compute the same quantities in
// their own order, so an answer needs this much room on its side of the limit.
constexpr float kRelative = 4e-5f;
constexpr float kAbsolute = 1e-5f;
constexpr uint32_t kVisibleBit = 0x80000000u;

// The cull test's own comparison is d2 > limit^2, whatever the sign of limit.
bool Beyond(float d2, float limit) { return d2 > limit * limit * (1 + kRelative) + kAbsolute; }
bool Within(float d2, float limit) { return d2 < limit * limit * (1 - kRelative) - kAbsolute; }

// Squared distance from p to the box (0 inside).
float BoxDistance2(const float* lo, const float* hi, const Vec3f& p) {
  const float dx = std::max({lo[0] - p.x, 0.0f, p.x - hi[0]});
  const float dy = std::max({lo[1] - p.y, 0.0f, p.y - hi[1]});
  const float dz = std::max({lo[2] - p.z, 0.0f, p.z - hi[2]});
  return dx * dx + dy * dy + dz * dz;
}

// Restores a flag on every way out, exceptions included.
class FlagScope {
public:
  FlagScope(bool& flag, bool value) : flag_(flag), old_(flag) { flag_ = value; }
  ~FlagScope() { flag_ = old_; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

private:
  bool& flag_;
  bool old_;
};

class CountScope {
public:
  explicit CountScope(int& count) : count_(count) { ++count_; }
  ~CountScope() { --count_; }
  CountScope(const CountScope&) = delete;
  CountScope& operator=(const CountScope&) = delete;

private:
  int& count_;
};

}  // namespace

// ---- CullView ----------------------------------------------------------------------------

CullView::CullView(CullCamera* camera) {
  // The readings of TEntity::Culled, once.
  const Vec3f* cp = camera->CullPosition();
  position_ = cp ? *cp : camera->CameraEntity()->WorldPosition();
  light_ = camera->IsLight() == 1;
  const bool rangeTest = light_ || camera->ProjectionMode() == 1;
  for (int c = 0; c < 4; ++c) {
    reach_[c] = rangeTest ? camera->CullRange(c) : kInfinity;
    if (std::isnan(reach_[c])) reach_[c] = kInfinity;  // a limit that is no number culls nothing
  }
  far_ = light_ ? kInfinity : camera->FarRange();
  if (std::isnan(far_)) far_ = kInfinity;
  pointReach_ = kInfinity;
  float range;
  if (light_ && camera->DirectionalViewRange(range) && !std::isnan(range)) pointReach_ = range;
  frustum_ = frustumtestflag != 0;
  if (!frustum_) return;
  CullCamera::SphereCullShape shape;
  if (!camera->DescribeSphereCull(shape)) return;
  describes_ = true;
  exact_ = shape.exact;
  const int n = std::clamp(shape.planeCount, 0, CullCamera::SphereCullShape::kMaxPlanes);
  for (int i = 0; i < n; ++i) {
    const Planef& p = shape.planes[i];
    if (!std::isfinite(p.nx) || !std::isfinite(p.ny) || !std::isfinite(p.nz) || !std::isfinite(p.d)) {
      exact_ = false;  // a plane left out may be one that culls
      continue;
    }
    planes_[planeCount_] = p;
    planeMargin_[planeCount_] = kRelative * std::fabs(p.d) + kAbsolute;
    shapes_ |= 1u << planeCount_;
    // Boxes are rejected by the plane only with a unit (or longer) normal.
    unitNormal_[planeCount_] = p.nx * p.nx + p.ny * p.ny + p.nz * p.nz >= 1 - 1e-5f;
    ++planeCount_;
  }
  if (shape.hasSphere) {
    if (std::isfinite(shape.range) && shape.range >= 0 && std::isfinite(shape.centre.x) &&
        std::isfinite(shape.centre.y) && std::isfinite(shape.centre.z)) {
      hasSphere_ = true;
      shapes_ |= kSphereBit;
      sphereCentre_ = shape.centre;
      sphereRange_ = shape.range;
    } else {
      exact_ = false;
    }
  }
}

inline CullView::Answer CullView::Classify(float cx, float cy, float cz, float r, int viewClass,
                                           const Tests& tests) const {
  bool clear = true;  // every test keeps the sphere with room to spare
  if (tests.distances) {
    const float dx = cx - position_.x, dy = cy - position_.y, dz = cz - position_.z;
    const float d2 = dx * dx + dy * dy + dz * dz;
    const float limit = reach_[viewClass] + r, farLimit = far_ + r;
    if (Beyond(d2, limit) || Beyond(d2, farLimit) || Beyond(d2, pointReach_)) return kCulled;
    clear = Within(d2, limit) && Within(d2, farLimit) && Within(d2, pointReach_);
  }
  const unsigned shapes = tests.shapes & shapes_;
  if (shapes) {
    // Without branches on the answers: the planes are taken together.
    bool culled = false;
    const float magnitude = kRelative * (std::fabs(cx) + std::fabs(cy) + std::fabs(cz) + r);
    for (int i = 0; i < planeCount_; ++i) {
      if (!(shapes & (1u << i))) continue;
      const Planef& p = planes_[i];
      const float distance = p.nx * cx + p.ny * cy + p.nz * cz + p.d;
      const float margin = magnitude + planeMargin_[i];
      culled |= distance > r + margin;
      clear &= distance < r - margin;
    }
    if (shapes & kSphereBit) {
      const float ex = cx - sphereCentre_.x, ey = cy - sphereCentre_.y, ez = cz - sphereCentre_.z;
      const float e2 = ex * ex + ey * ey + ez * ez;
      culled |= Beyond(e2, sphereRange_ + r);
      clear &= Within(e2, sphereRange_ + r);
    }
    if (culled) return kCulled;
  }
  return clear && (!frustum_ || exact_) ? kVisible : kUnsure;
}

bool CullView::CullsBox(const float* lo, const float* hi, unsigned classes, Tests& tests) const {
  // A sphere inside the box is at least as far as the box's nearest point and at most
  // as far as its farthest: a limit beyond the box culls every sphere, a limit past its
  // farthest point keeps every one (limits of the "+ radius" kind only when not
  // negative; the classes' limits only when all of them are).
  if (tests.distances) {
    // The check takes the float infinity in these choices for a narrowing double.
    // NOLINTBEGIN(bugprone-narrowing-conversions)
    float cullReach = 0, keepReach = kInfinity;
    for (int c = 0; c < 4; ++c) {
      if (!(classes & (1u << c))) continue;
      cullReach = std::max(cullReach, reach_[c] >= 0 ? reach_[c] : kInfinity);
      keepReach = std::min(keepReach, reach_[c] >= 0 ? reach_[c] : -kInfinity);
    }
    if (!classes) cullReach = kInfinity;
    const float reach = std::min({far_ >= 0 ? far_ : kInfinity, cullReach,
                                  pointReach_ >= 0 ? pointReach_ : kInfinity});
    // NOLINTEND(bugprone-narrowing-conversions)
    if (reach < kInfinity && Beyond(BoxDistance2(lo, hi, position_), reach)) return true;
    const float fx = std::max(std::fabs(lo[0] - position_.x), std::fabs(hi[0] - position_.x));
    const float fy = std::max(std::fabs(lo[1] - position_.y), std::fabs(hi[1] - position_.y));
    const float fz = std::max(std::fabs(lo[2] - position_.z), std::fabs(hi[2] - position_.z));
    const float farthest2 = fx * fx + fy * fy + fz * fz;
    const float keep = std::min({far_ >= 0 ? far_ : -kInfinity, keepReach,
                                 pointReach_ >= 0 ? pointReach_ : -kInfinity});
    if (Within(farthest2, keep)) tests.distances = false;
  }
  unsigned shapes = tests.shapes & shapes_;
  if (!shapes) return false;
  const float hx = (hi[0] - lo[0]) / 2, hy = (hi[1] - lo[1]) / 2, hz = (hi[2] - lo[2]) / 2;
  const float mx = lo[0] + hx, my = lo[1] + hy, mz = lo[2] + hz;
  const float magnitude = kRelative * (std::fabs(mx) + std::fabs(my) + std::fabs(mz) + hx + hy + hz);
  for (int i = 0; i < planeCount_; ++i) {
    if (!(shapes & (1u << i))) continue;
    const Planef& p = planes_[i];
    const float centre = p.nx * mx + p.ny * my + p.nz * mz + p.d;
    const float extent = std::fabs(p.nx) * hx + std::fabs(p.ny) * hy + std::fabs(p.nz) * hz;
    const float margin = magnitude + planeMargin_[i];
    if (unitNormal_[i] && centre - extent > margin) return true;
    if (centre + extent < -margin) tests.shapes &= ~(1u << i);  // inside it whole
  }
  if (shapes & kSphereBit) {
    if (Beyond(BoxDistance2(lo, hi, sphereCentre_), sphereRange_)) return true;
    const float fx = std::max(std::fabs(lo[0] - sphereCentre_.x), std::fabs(hi[0] - sphereCentre_.x));
    const float fy = std::max(std::fabs(lo[1] - sphereCentre_.y), std::fabs(hi[1] - sphereCentre_.y));
    const float fz = std::max(std::fabs(lo[2] - sphereCentre_.z), std::fabs(hi[2] - sphereCentre_.z));
    if (Within(fx * fx + fy * fy + fz * fz, sphereRange_)) tests.shapes &= ~kSphereBit;
  }
  return false;
}

// ---- The walk -----------------------------------------------------------------------------

OctreeWalk::OctreeWalk(CullCamera* camera, VisibleEntityFn callback, Object* extra, bool prefetchDraw)
    : camera(camera),
      callback(callback),
      extra(extra),
      view(camera),
      rejecting(cullVisibleOutsideWalk != CullTick),
      prefetchDraw(prefetchDraw && callback),
      tick(CullTick),
      frustumTest(frustumtestflag),
      light(camera->IsLight() != 0),
      reachFrom(light ? camera->LODPoint() : camera->CameraEntity()->WorldPosition()),
      reachesAll(!light && camera->ProjectionMode() == 2) {
  for (int c = 0; c < 4; ++c) cullRange[c] = camera->CullRange(c);
  if (rejecting) cullWalkRejecting = CullTick;
}

void OctreeWalk::AfterCallback() {
  if (rejecting && (CullTick != tick || frustumtestflag != frustumTest || cullVisibleOutsideWalk == CullTick))
    rejecting = false;
}

// ---- Records --------------------------------------------------------------------------------

bool OctreeCullIndex::Valid(const TEntity* entity, int slot) const {
  return slot >= 0 && static_cast<size_t>(slot) < records_.size() && records_[size_t(slot)].entity == entity;
}

void OctreeCullIndex::Fill(CullRecord& r, TEntity* entity) {
  const TAABB& box = *entity->recursiveaabb;
  r.cx = box.cx, r.cy = box.cy, r.cz = box.cz, r.radius = box.radius;
  r.entity = entity;
  const int viewClass = ViewRangeClass(entity->viewdistance);
  r.viewClass = static_cast<uint8_t>(std::min(viewClass, 3));
  // A box still to be recomputed, a box shared with others, a class the cull test has
  // no range for, or no numbers: the entity itself is tested every time.
  const bool finite = std::isfinite(r.cx) && std::isfinite(r.cy) && std::isfinite(r.cz) && std::isfinite(r.radius);
  const bool exact = entity->recursiveaabbinvalidated != 0 || box.watcher != entity || viewClass > 3 || !finite;
  r.flags = static_cast<uint8_t>((exact ? kExact : 0) | (entity->PlainCullTest() ? kPlain : 0));
}

int OctreeCullIndex::Add(TEntity* entity) {
  ++changes;
  // Room for a few holes from the start: a list that entities leave and join stays in it.
  if (records_.capacity() < 16) records_.reserve(16);
  CullRecord r{};
  r.cell = kNoCell;
  Fill(r, entity);
  records_.push_back(r);
  const auto slot = static_cast<uint32_t>(records_.size() - 1);
  if (cellCount_ != 0) {
    if (r.flags & kExact) {
      exactSlots_.push_back(slot);
    } else {
      Bin(slot);
    }
  }
  return static_cast<int>(slot);
}

void OctreeCullIndex::Remove(TEntity* entity, int slot) {
  if (!Valid(entity, slot)) return;
  ++changes;
  // An answer the walk gave in this pass stays the entity's answer for the pass.
  if (entity->cullticks != CullTick && CulledInPass(entity, slot, CullTick)) {
    entity->cullticks = CullTick;
    entity->cullstate = 1;
  }
  Unbin(records_[size_t(slot)]);
  records_[size_t(slot)].entity = nullptr;
  ++holes_;
  if (walking_ == 0 && holes_ >= 8 && size_t(holes_) * 2 > records_.size()) Compact();
}

void OctreeCullIndex::Refresh(TEntity* entity, int slot) {
  if (!Valid(entity, slot)) return;
  ++changes;
  CullRecord& r = records_[size_t(slot)];
  if (CulledInPass(entity, slot, CullTick)) r.culledTick = CullTick;
  Fill(r, entity);
  if (cellCount_ == 0) return;
  if (r.flags & kExact) {
    Unbin(r);
    exactSlots_.push_back(static_cast<uint32_t>(slot));
  } else {
    Bin(static_cast<uint32_t>(slot));
  }
}

void OctreeCullIndex::MarkStale(TEntity* entity, int slot) {
  if (!Valid(entity, slot)) return;
  CullRecord& r = records_[size_t(slot)];
  if (r.flags & kExact) return;
  ++changes;
  if (CulledInPass(entity, slot, CullTick)) r.culledTick = CullTick;
  r.flags |= kExact;
  if (cellCount_ != 0) {
    Unbin(r);
    exactSlots_.push_back(static_cast<uint32_t>(slot));
  }
}

void OctreeCullIndex::Clear() {
  ++changes;
  for (size_t i = 0; i < records_.size(); ++i) {
    TEntity* e = records_[i].entity;
    if (!e) continue;
    if (e->cullticks != CullTick && CulledInPass(e, static_cast<int>(i), CullTick)) {
      e->cullticks = CullTick;
      e->cullstate = 1;
    }
    e->octreeslot = -1;
  }
  records_.clear();
  holes_ = 0;
  DropGrid();
}

bool OctreeCullIndex::CulledInPass(const TEntity* entity, int slot, int tick) const {
  if (!Valid(entity, slot)) return false;
  const CullRecord& r = records_[size_t(slot)];
  if (r.culledTick == tick) return true;
  if ((r.flags & kExact) || r.cell == kNoCell) return false;
  return members_[r.cell][r.member].culledTick == tick || cells_[r.cell].culledTick == tick ||
         blocks_[r.cell / cellsPerBlock_].culledTick == tick;
}

// ---- The grid ---------------------------------------------------------------------------------

void OctreeCullIndex::SettleCell(int cell) {
  for (Member& m : members_[size_t(cell)]) {
    if (m.slot != kDeadSlot) m.culledTick = CullTick;
  }
  cells_[size_t(cell)].culledTick = 0;
}

void OctreeCullIndex::SettleBlock(int block) {
  for (int k = block * cellsPerBlock_, end = k + cellsPerBlock_; k < end; ++k) SettleCell(k);
  blocks_[size_t(block)].culledTick = 0;
}

void OctreeCullIndex::SettleAll() {
  for (CullRecord& r : records_) {
    if (r.entity && CulledInPass(r.entity, static_cast<int>(&r - records_.data()), CullTick)) r.culledTick = CullTick;
  }
}

void OctreeCullIndex::Bin(uint32_t slot) {
  CullRecord& r = records_[slot];
  const float centre[3] = {r.cx, r.cy, r.cz};
  int block = 0, local = 0;
  for (int a = 2; a >= 0; --a) {
    const float t = (centre[a] - gridOrigin_[a]) * gridScale_[a];
    const int c = t <= 0 ? 0 : (t >= float(dims_[a] - 1) ? dims_[a] - 1 : static_cast<int>(t));
    block = block * blockDims_[a] + c / blockSize_[a];
    local = local * blockSize_[a] + c % blockSize_[a];
  }
  const int index = block * cellsPerBlock_ + local;
  // The cell's or block's answer for this pass holds for the records it had, not for
  // this one.
  if (blocks_[size_t(block)].culledTick == CullTick) SettleBlock(block);
  if (cells_[size_t(index)].culledTick == CullTick) SettleCell(index);
  const float lo[3] = {r.cx - r.radius, r.cy - r.radius, r.cz - r.radius};
  const float hi[3] = {r.cx + r.radius, r.cy + r.radius, r.cz + r.radius};
  for (Bounds* b : {&cells_[size_t(index)], &blocks_[size_t(block)]}) {
    if (b->classes == 0) {
      std::copy(lo, lo + 3, b->lo);
      std::copy(hi, hi + 3, b->hi);
    } else {
      for (int a = 0; a < 3; ++a) b->lo[a] = std::min(b->lo[a], lo[a]), b->hi[a] = std::max(b->hi[a], hi[a]);
    }
    b->classes |= 1u << r.viewClass;
  }
  if (r.cell == index) {
    Member& m = members_[size_t(index)][r.member];
    m.cx = r.cx, m.cy = r.cy, m.cz = r.cz, m.radius = r.radius, m.viewClass = r.viewClass;
    return;
  }
  Unbin(r);
  std::vector<Member>& members = members_[size_t(index)];
  r.cell = static_cast<uint16_t>(index);
  r.member = static_cast<uint32_t>(members.size());
  members.push_back({r.cx, r.cy, r.cz, r.radius, slot, 0, r.viewClass});
}

void OctreeCullIndex::Unbin(CullRecord& r) {
  if (r.cell == kNoCell) return;
  Member& m = members_[r.cell][r.member];
  // A pass's answer for the cell stays with the record.
  if (m.culledTick == CullTick || cells_[r.cell].culledTick == CullTick ||
      blocks_[r.cell / cellsPerBlock_].culledTick == CullTick)
    r.culledTick = CullTick;
  m.slot = kDeadSlot;
  ++deadEntries_;
  r.cell = kNoCell;
}

void OctreeCullIndex::DropGrid() {
  if (cellCount_ != 0) SettleAll();
  for (int k = 0; k < cellCount_; ++k) members_[size_t(k)].clear();  // capacities stay for the next grid
  cellCount_ = blockCount_ = 0;
  deadEntries_ = 0;
  exactSlots_.clear();
  for (CullRecord& r : records_) r.cell = kNoCell;
}

void OctreeCullIndex::BuildGrid() {
  DropGrid();
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  bool any = false;
  for (const CullRecord& r : records_) {
    if (!r.entity || (r.flags & kExact)) continue;
    const float c[3] = {r.cx, r.cy, r.cz};
    for (int a = 0; a < 3; ++a) {
      lo[a] = any ? std::min(lo[a], c[a]) : c[a];
      hi[a] = any ? std::max(hi[a], c[a]) : c[a];
    }
    any = true;
  }
  // Cells of about kPerCell records over the axes the centres spread along (a flat
  // world gets a flat grid), in blocks of up to 4 cells a side. A grid built again for
  // about as many records that still span them keeps its cells, so that they keep the
  // room they grew (a steady world then allocates nothing).
  constexpr int kPerCell = 16;
  constexpr int kMaxCells = 16384;
  const int live = Live();
  bool spanned = gridBuiltFor_ > 0 && live >= gridBuiltFor_ / 2 && live <= gridBuiltFor_ * 2;
  for (int a = 0; a < 3 && spanned; ++a) {
    const float cell = gridScale_[a] > 0 ? 1 / gridScale_[a] : 0;
    const float end = gridOrigin_[a] + float(dims_[a]) * cell;
    spanned = lo[a] >= gridOrigin_[a] - cell && hi[a] <= end + cell && (gridScale_[a] > 0 || hi[a] == lo[a]);
  }
  if (spanned) {
    Rebin();
    return;
  }
  gridBuiltFor_ = live;
  const int target = std::clamp(live / kPerCell, 1, kMaxCells / 2);
  const float size[3] = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
  bool flat[3] = {false, false, false};
  float edge = 0;
  for (int round = 0; round < 3; ++round) {
    float volume = 1;
    int axes = 0;
    for (int a = 0; a < 3; ++a) {
      if (!flat[a]) volume *= std::max(size[a], 1e-3f), ++axes;
    }
    if (axes == 0) break;
    edge = std::pow(volume / float(target), 1.0f / float(axes));
    bool changed = false;
    for (int a = 0; a < 3; ++a) {
      if (!flat[a] && size[a] < edge) flat[a] = changed = true;
    }
    if (!changed) break;
  }
  for (int a = 0; a < 3; ++a) {
    int d = flat[a] || !(edge > 0) ? 1 : std::clamp(static_cast<int>(std::lround(size[a] / edge)), 1, 1024);
    blockSize_[a] = std::min(d, 4);
    dims_[a] = (d + blockSize_[a] - 1) / blockSize_[a] * blockSize_[a];
  }
  while (dims_[0] * dims_[1] * dims_[2] > kMaxCells) {
    const int a = dims_[0] >= dims_[1] && dims_[0] >= dims_[2] ? 0 : (dims_[1] >= dims_[2] ? 1 : 2);
    dims_[a] = std::max(blockSize_[a], dims_[a] / 2 / blockSize_[a] * blockSize_[a]);
  }
  cellsPerBlock_ = blockSize_[0] * blockSize_[1] * blockSize_[2];
  for (int a = 0; a < 3; ++a) {
    blockDims_[a] = dims_[a] / blockSize_[a];
    gridOrigin_[a] = lo[a];
    gridScale_[a] = size[a] > 0 ? float(dims_[a]) / size[a] : 0.0f;
  }
  cellCount_ = dims_[0] * dims_[1] * dims_[2];
  blockCount_ = blockDims_[0] * blockDims_[1] * blockDims_[2];
  if (cells_.size() < size_t(cellCount_)) cells_.resize(size_t(cellCount_));
  if (members_.size() < size_t(cellCount_)) members_.resize(size_t(cellCount_));
  if (blocks_.size() < size_t(blockCount_)) blocks_.resize(size_t(blockCount_));
  Rebin();
}

void OctreeCullIndex::Rebin() {
  cellCount_ = dims_[0] * dims_[1] * dims_[2];
  blockCount_ = blockDims_[0] * blockDims_[1] * blockDims_[2];
  for (int k = 0; k < cellCount_; ++k) cells_[size_t(k)].classes = 0, cells_[size_t(k)].culledTick = 0;
  for (int b = 0; b < blockCount_; ++b) blocks_[size_t(b)].classes = 0, blocks_[size_t(b)].culledTick = 0;
  for (size_t i = 0; i < records_.size(); ++i) {
    const CullRecord& r = records_[i];
    if (!r.entity) continue;
    if (r.flags & kExact) {
      exactSlots_.push_back(static_cast<uint32_t>(i));
    } else {
      Bin(static_cast<uint32_t>(i));
    }
  }
}

void OctreeCullIndex::Compact() {
  if (cellCount_ != 0) SettleAll();
  size_t out = 0;
  for (size_t i = 0; i < records_.size(); ++i) {
    if (!records_[i].entity) continue;
    if (out != i) records_[out] = records_[i];
    records_[out].entity->octreeslot = static_cast<int>(out);
    ++out;
  }
  records_.resize(out);
  holes_ = 0;
  DropGrid();  // built again by the next walk that needs it
}

// ---- Walking ----------------------------------------------------------------------------------

void OctreeCullIndex::Offer(OctreeWalk& walk, size_t slot, bool visible) {
  if (slot >= records_.size()) return;
  TEntity* e = records_[slot].entity;
  if (!e || e->_hidden != 0) return;
  const uint8_t flags = records_[slot].flags;
  int culled;
  if (visible && (flags & kPlain) && !(flags & kExact) && e->cullaabb == 0 && e->recursiveaabbinvalidated == 0 &&
      !(walk.view.Light() && e->shadowdistance > 0)) {
    // Well inside every limit: TEntity::Culled would answer its cached answer, or else
    // "not culled" and cache that.
    if (e->cullticks != CullTick) {
      e->cullticks = CullTick;
      e->cullstate = 0;
    }
    culled = e->cullstate;
  } else {
    {
      FlagScope testing(cullTestingInWalk, true);
      culled = e->Culled(walk.camera);
    }
    // The test brought a stale box up to date: so is the record now.
    if (slot < records_.size() && records_[slot].entity == e && (records_[slot].flags & kExact) &&
        e->recursiveaabbinvalidated == 0 && e->recursiveaabb->watcher == e) {
      const uint64_t before = changes;
      Refresh(e, static_cast<int>(slot));
      changes = before;  // nothing another entity's answer depends on
    }
  }
  if (culled == 0 && walk.callback) {
    walk.callback(e, walk.camera, walk.extra);
    walk.AfterCallback();
  }
}

void OctreeCullIndex::Step(OctreeWalk& walk, size_t i, CullView::Answer a) {
  if (a == CullView::kCulled) {
    records_[i].culledTick = CullTick;
    return;
  }
  Offer(walk, i, a == CullView::kVisible);
}

CullView::Answer OctreeCullIndex::Answer(const OctreeWalk& walk, const CullRecord& r) const {
  if (!walk.rejecting || (r.flags & kExact)) return CullView::kUnsure;
  return walk.view.Classify(r.cx, r.cy, r.cz, r.radius, r.viewClass, {});
}

void OctreeCullIndex::WalkInOrder(OctreeWalk& walk, size_t from) {
  if (walk.prefetchDraw) {
    WalkInOrderPrefetching(walk, from);
    return;
  }
  // The size is read anew each time: a callback may add entities, which are then
  // reached too, as in the list.
  for (size_t i = from; i < records_.size(); ++i)
    if (records_[i].entity) Step(walk, i, Answer(walk, records_[i]));
}

void OctreeCullIndex::WalkInOrderPrefetching(OctreeWalk& walk, size_t from) {
  // The records are classified a few places ahead of the walk, so that the entities it
  // will offer can be prefetched in stages while the ones before are drawn (as WalkGrid
  // does). An answer taken early stands while no record changes; a change (a callback's
  // doing) has the records ahead classified again.
  constexpr size_t kAhead = 6, kFields = 4, kParts = 2;
  CullView::Answer answers[8];
  static_assert(kAhead < 8, "the ring holds the walk's record and those ahead");
  uint64_t answeredAt = changes;
  size_t answered = from;  // the records below have their answers in the ring
  const auto prefetch = [&](size_t at, int stage) {
    if (at < answered && answers[at & 7] != CullView::kCulled)
      if (const TEntity* e = records_[at].entity) e->PrefetchDraw(stage);
  };
  for (size_t i = from; i < records_.size(); ++i) {
    if (changes != answeredAt) {
      answeredAt = changes;
      answered = i;
    }
    for (const size_t until = std::min(records_.size(), i + kAhead + 1); answered < until; ++answered) {
      const CullRecord& r = records_[answered];
      answers[answered & 7] = Answer(walk, r);
      if (r.entity && answers[answered & 7] != CullView::kCulled) __builtin_prefetch(r.entity);
    }
    prefetch(i + kFields, 0);
    prefetch(i + kParts, 1);
    // A walk that stopped answering from records tests every entity itself.
    if (records_[i].entity) Step(walk, i, walk.rejecting ? answers[i & 7] : CullView::kUnsure);
  }
}

void OctreeCullIndex::Gather(OctreeWalk& walk, int cell, const CullView::Tests& tests) {
  std::vector<Member>& members = members_[size_t(cell)];
  const int tick = CullTick;
  size_t kept = 0;
  for (size_t i = 0, n = members.size(); i < n; ++i) {
    Member& m = members[i];
    if (m.slot == kDeadSlot) continue;
    if (kept != i) {
      // Entries of records that left go as the cell is read.
      members[kept] = m;
      records_[members[kept].slot].member = static_cast<uint32_t>(kept);
    }
    Member& e = members[kept++];
    const CullView::Answer a = walk.view.Classify(e.cx, e.cy, e.cz, e.radius, static_cast<int>(e.viewClass), tests);
    if (a == CullView::kCulled) {
      e.culledTick = tick;
    } else {
      candidates_.push_back(e.slot | (a == CullView::kVisible ? kVisibleBit : 0));
    }
  }
  deadEntries_ -= members.size() - kept;
  members.resize(kept);
}

void OctreeCullIndex::WalkGrid(OctreeWalk& walk) {
  FlagScope busy(gathering_, true);
  candidates_.clear();
  const int tick = CullTick;
  for (int b = 0; b < blockCount_; ++b) {
    Bounds& block = blocks_[size_t(b)];
    if (block.classes == 0) continue;
    CullView::Tests blockTests;
    if (walk.view.CullsBox(block.lo, block.hi, block.classes, blockTests)) {
      block.culledTick = tick;
      continue;
    }
    for (int k = b * cellsPerBlock_, end = k + cellsPerBlock_; k < end; ++k) {
      Bounds& cell = cells_[size_t(k)];
      if (cell.classes == 0) continue;
      CullView::Tests cellTests = blockTests;
      if (walk.view.CullsBox(cell.lo, cell.hi, cell.classes, cellTests)) {
        cell.culledTick = tick;
        continue;
      }
      Gather(walk, k, cellTests);
    }
  }
  size_t kept = 0;
  for (uint32_t s : exactSlots_) {
    if (!records_[s].entity || !(records_[s].flags & kExact)) continue;
    exactSlots_[kept++] = s;
    candidates_.push_back(s);
  }
  exactSlots_.resize(kept);
  // Back into list order (the visible bit is above every slot).
  const auto slotOf = [](uint32_t c) { return c & ~kVisibleBit; };
  std::sort(candidates_.begin(), candidates_.end(), [&](uint32_t a, uint32_t b) { return slotOf(a) < slotOf(b); });
  candidates_.erase(std::unique(candidates_.begin(), candidates_.end(),
                                [&](uint32_t a, uint32_t b) { return slotOf(a) == slotOf(b); }),
                    candidates_.end());

  // Once a callback changed what the gathering saw, the rest of the list is walked
  // record by record from where the walk stands.
  const uint64_t gathered = changes;
  size_t next = 0;
  const size_t count = candidates_.size();
  for (size_t k = 0; k < count; ++k) {
    if (changes != gathered || !walk.rejecting || CullTick != tick) {
      WalkInOrder(walk, next);
      return;
    }
    // The entities are spread over memory: ask for the next ones' lines early, their
    // records and first lines, then the fields a draw reads, then what those point to.
    if (k + 8 < count) __builtin_prefetch(&records_[candidates_[k + 8] & ~kVisibleBit]);
    if (k + 6 < count) __builtin_prefetch(records_[candidates_[k + 6] & ~kVisibleBit].entity);
    if (walk.prefetchDraw) {
      if (k + 4 < count)
        if (const TEntity* e = records_[candidates_[k + 4] & ~kVisibleBit].entity) e->PrefetchDraw(0);
      if (k + 2 < count)
        if (const TEntity* e = records_[candidates_[k + 2] & ~kVisibleBit].entity) e->PrefetchDraw(1);
    }
    const uint32_t c = candidates_[k];
    const uint32_t slot = c & ~kVisibleBit;
    Offer(walk, slot, (c & kVisibleBit) != 0);
    next = size_t(slot) + 1;
  }
  if (changes != gathered || !walk.rejecting || CullTick != tick) WalkInOrder(walk, next);
}

void OctreeCullIndex::Walk(OctreeWalk& walk) {
  CountScope standing(walking_);
  const int live = Live();
  if (!walk.rejecting || gathering_) {
    WalkInOrder(walk, 0);
    return;
  }
  if (walking_ == 1) {
    if (cellCount_ != 0 && live < kGridMinimum / 2) {
      DropGrid();
    } else if (cellCount_ == 0 ? live >= kGridMinimum : deadEntries_ > size_t(live) + 64) {
      // Built when the list grew large, and again once left-behind entries outnumber
      // the records (moves have loosened the cells): its upkeep stays in proportion.
      BuildGrid();
    }
  }
  if (cellCount_ == 0) {
    WalkInOrder(walk, 0);
    return;
  }
  WalkGrid(walk);
}

}  // namespace gh
