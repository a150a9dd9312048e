#include "physics/layer/seam_neighbours.h"

#include "physics/layer/body_pair_key.h"
#include "physics/layer/seam_contacts.h"

namespace gh::phys {
namespace {

// The static bodies other than `self` whose boxes overlap the box tested, each handed to
// `found` (Bullet's tree broadphase goes on whatever process answers).
template <class Found>
class StaticBoxes : public btBroadphaseAabbCallback {
public:
  StaticBoxes(const btCollisionObject* self, Found found) : self_(self), found_(found) {}
  bool process(const btBroadphaseProxy* proxy) override {
    auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (object != self_ && object->isStaticObject()) found_(*object);
    return true;
  }

private:
  const btCollisionObject* self_;
  Found found_;
};

// The body's box in the broadphase, grown by the seam probes' reach; false when it has none.
bool ReachedBox(const btCollisionObject& body, btVector3& lo, btVector3& hi) {
  const btBroadphaseProxy* proxy = body.getBroadphaseHandle();
  if (!proxy) return false;
  const btVector3 reach(kSeamReach, kSeamReach, kSeamReach);
  lo = proxy->m_aabbMin - reach;
  hi = proxy->m_aabbMax + reach;
  return true;
}

}  // namespace

bool MayHaveSeams(btCollisionObject& body, btBroadphaseInterface& broadphase) {
  const int flags = BodyPairKey::Flags(body);
  if (flags & BodyPairKey::kSeamsKnown) return (flags & BodyPairKey::kSeamNeighbour) != 0;
  btVector3 lo, hi;
  // Not in the broadphase: asked of a pair the broadphase made, it is there.
  bool neighbour = true;
  if (ReachedBox(body, lo, hi)) {
    neighbour = false;
    auto found = [&neighbour](btCollisionObject&) { neighbour = true; };
    StaticBoxes<decltype(found)> test(&body, found);
    broadphase.aabbTest(lo, hi, test);
  }
  BodyPairKey::Set(body, BodyPairKey::kSeamNeighbour, neighbour);
  BodyPairKey::Set(body, BodyPairKey::kSeamsKnown, true);
  return neighbour;
}

void ForgetSeamsNear(btCollisionObject& body, btBroadphaseInterface& broadphase) {
  btVector3 lo, hi;
  if (!body.isStaticObject() || !ReachedBox(body, lo, hi)) return;
  // A box within reach of this one has this one within its reach: each may find the
  // other, or no longer.
  auto forget = [](btCollisionObject& near) { BodyPairKey::Set(near, BodyPairKey::kSeamsKnown, false); };
  StaticBoxes<decltype(forget)> test(nullptr, forget);
  broadphase.aabbTest(lo, hi, test);
  BodyPairKey::Set(body, BodyPairKey::kSeamsKnown, false);
}

}  // namespace gh::phys
