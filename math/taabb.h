#pragma once
// TAABB: script-visible axis-aligned box over AABBf of math/box.h. The corners are the
// data; centre, size and radius are derived and only brought up to date by Update()
// (and by TForm and FromCloud, which end with it).
//
// A box may have one watcher, told of every change to it: Set (which every operation
// ends with) and a script's writes to its fields. The scene graph watches each entity's
// recursive box, of which the octree keeps a copy beside its lists.
#include <string>

#include "math/box.h"
#include "math/box_watcher.h"
#include "platform/object.h"

namespace gh {

class TMat4;
class TPlane;
class TVec3;

class TAABB : public Object {
  GH_OBJECT(TAABB, Object)
public:
  float x0 = 0, y0 = 0, z0 = 0;
  float x1 = 0, y1 = 0, z1 = 0;
  float cx = 0, cy = 0, cz = 0;
  float w = 0, h = 0, d = 0;
  float radius = 0;

  TAABB() = default;
  explicit TAABB(const AABBf& b) { Set(b); }
  // Inline: the body synchronisation reads and writes boxes of every moving body.
  AABBf Value() const {
    AABBf b;
    b.x0 = x0, b.y0 = y0, b.z0 = z0, b.x1 = x1, b.y1 = y1, b.z1 = z1;
    b.cx = cx, b.cy = cy, b.cz = cz, b.w = w, b.h = h, b.d = d, b.radius = radius;
    return b;
  }
  void Set(const AABBf& b) {
    x0 = b.x0, y0 = b.y0, z0 = b.z0, x1 = b.x1, y1 = b.y1, z1 = b.z1;
    cx = b.cx, cy = b.cy, cz = b.cz, w = b.w, h = b.h, d = b.d, radius = b.radius;
    Changed();
  }

  // The watcher, or kSharedWatch once a second owner took the box: that one ignores
  // every change, and the owners check the box themselves.
  BoxWatcher* watcher = nullptr;
  static BoxWatcher* const kSharedWatch;
  // Called by the binding after a script wrote one of the fields.
  void FieldsWritten() { Changed(); }

  // "Min: x0, y0, z0\r\nMax: …\r\nCenter: …\r\nSize: w, h, d\nRadius: r".
  std::string ToString() override;
  // Zeroes the twelve fields x0 to d; the radius stays.
  virtual int Reset();
  virtual float DistanceToPoint(TVec3* p, float r);
  virtual int Add(TAABB* b);
  // This box carried from the space of `from` to that of `to` (Null = world space),
  // bounded again and updated, into result (new when Null; may be this box).
  virtual Ref<TAABB> TForm(TMat4* from, TMat4* to, TAABB* result = nullptr);
  virtual int Update();
  virtual int IsOnEdge(TAABB* b);
  virtual int IntersectsPoint(TVec3* p, float r);
  virtual int Contains(TAABB* b);
  // Overlap with this box grown by t (Intersects instead needs an overlap of t).
  virtual int IntersectsAABB(TAABB* b, float t);
  virtual int Intersects(TAABB* b, float t);
  // count points of three contiguous floats.
  static Ref<TAABB> FromCloud(int count, const float* points);
  virtual int UpdateRadius();
  virtual Ref<TVec3> MinExtent();
  virtual Ref<TVec3> MaxExtent();
  virtual Ref<TVec3> Center();
  virtual Ref<TAABB> Copy();
  // 1 wholly on the positive side, -1 wholly negative, 0 straddling.
  virtual int IntersectsPlane(TPlane* p);
  virtual int IntersectsRay(TVec3* p0, TVec3* p1);

private:
  void Changed() {
    if (watcher) watcher->BoxChanged();
  }
};

}  // namespace gh
