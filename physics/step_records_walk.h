#pragma once
// The passes over a step's records that the library hands the engine in bulk, one
// record per body named by its user data: thousands of bodies in a row, each a chain of
// loads (the record, the object, its class, its fields) that waits on the one before.
// The walk asks for the object of a record a few records ahead and, once that has
// arrived, for the fields the pass reads of its body, so they come while the bodies
// before are worked on.
#include "physics/body.h"

namespace gh {

// Inline, with the pass known where it is called: asked for every awake body and pass.
inline void TBody::PrefetchStep(StepPass pass, int stage) const {
  // A prefetch never faults: Null parts are harmless.
  // What DescribePairs reads; the objects behind are read only when present.
  auto pairFields = [this] {
    __builtin_prefetch(&_hidden);
    __builtin_prefetch(&parent);
    __builtin_prefetch(&collisiontype);
    __builtin_prefetch(&collisionfilter);
    __builtin_prefetch(&CollisionCallback);
    __builtin_prefetch(&elasticity);
    __builtin_prefetch(&kineticfriction);
  };
  if (pass == StepPass::kPairs) {
    if (stage == 0) pairFields();
    return;
  }
  if (stage == 0) {
    __builtin_prefetch(&_hidden);
    __builtin_prefetch(&world);
    __builtin_prefetch(&usegravity);
    __builtin_prefetch(&updateTicks);
    if (pass == StepPass::kForce) {
      // The forces walk describes the bodies' pairs too.
      __builtin_prefetch(&buoyant);
      pairFields();
      return;
    }
    __builtin_prefetch(&prevmat);
    __builtin_prefetch(&nextmat);
    __builtin_prefetch(&nextmat.tx);
    __builtin_prefetch(&stepmotion);
    __builtin_prefetch(&stepmotion.changes);
    if (pass == StepPass::kMotion) return;
    __builtin_prefetch(&mat);
    __builtin_prefetch(&aabb);
    __builtin_prefetch(&activelink);
    __builtin_prefetch(&takestepbox_);
  } else if (pass == StepPass::kSynchronise) {
    if (const TMat4* m = mat.get()) {
      __builtin_prefetch(m);
      __builtin_prefetch(&m->tx);
    }
    __builtin_prefetch(aabb.get());
    __builtin_prefetch(recursiveaabb.get());
    __builtin_prefetch(kids.get());
  }
}

// A record's object is mostly a plain body, whose class is the body's own: that is
// asked first, inline, and the walk up the class chain only for other objects.
inline TBody* BodyOfUserData(void* userData) {
  auto* o = static_cast<Object*>(userData);
  if (o && o->Class() == TBody::StaticClass()) return static_cast<TBody*>(o);
  return DownCast<TBody>(o);
}

// Record i is worked on once the object of record i + kAhead (its class is read to find
// the body) and the fields of the body of record i + kAhead / 2 have been asked for. The
// body found for the second is kept for its turn: objects keep their class, and none is
// collected during a step.
template <class Record, class Work>
void EachRecordsBody(Record* records, int count, TBody::StepPass pass, Work work) {
  constexpr int kAhead = 8, kNear = kAhead / 2;
  TBody* near[kNear] = {};
  for (int i = 0; i < count && i < kNear; ++i) near[i] = BodyOfUserData(records[i].userData);
  for (int i = 0; i < count; ++i) {
    if (i + kAhead < count) __builtin_prefetch(records[i + kAhead].userData);
    TBody* b = near[i % kNear];
    if (i + kNear < count) {
      TBody* ahead = BodyOfUserData(records[i + kNear].userData);
      if (ahead) ahead->PrefetchStep(pass, 0);
      near[i % kNear] = ahead;
    }
    if (b) work(*b, records[i]);
  }
}

}  // namespace gh
